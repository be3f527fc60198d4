# The RSA public key that verifies app.conf.dat, as the build embeds it.

# The PEM text of key_file as embedded: CR LF made LF, no white space around it.
function(launcher_normalised_public_key key_file out_var)
    file(READ "${key_file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(STRIP "${text}" text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Reads key_file into out_var after checking its shape (a fatal error when it is not the PEM of an
# RSA-2048 public key). Warns when the key is the development key of development_key_file: a copy
# of it at another path, or a link to it, makes a build just as open to anyone with the repository.
function(launcher_read_config_public_key key_file development_key_file out_var)
    if(NOT EXISTS "${key_file}")
        message(FATAL_ERROR "LAUNCHER_CONFIG_PUBLIC_KEY: no such file: ${key_file}")
    endif()
    launcher_normalised_public_key("${key_file}" key)
    # Markers, then Base64 lines of 64 characters with a shorter last one. The body of every
    # RSA-2048 SubjectPublicKeyInfo (with a small public exponent) starts with the same 44
    # characters, and its PEM is 450 characters long.
    set(b64 "[A-Za-z0-9+/]")
    string(REPEAT "${b64}" 64 b64_line)
    set(shape "^-----BEGIN PUBLIC KEY-----\n(${b64_line}\n)+${b64}+=*\n-----END PUBLIC KEY-----$")
    set(rsa2048_prefix "^-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA")
    string(LENGTH "${key}" length)
    if(NOT key MATCHES "${shape}" OR NOT key MATCHES "${rsa2048_prefix}" OR NOT length EQUAL 450)
        message(FATAL_ERROR "LAUNCHER_CONFIG_PUBLIC_KEY: ${key_file} is not the PEM of an RSA-2048 "
            "public key (\"-----BEGIN PUBLIC KEY-----\", Base64 lines of 64 characters, 450 characters in all); "
            "make one with: openssl pkey -in private.pem -pubout -out public.pem")
    endif()
    if(EXISTS "${development_key_file}")
        launcher_normalised_public_key("${development_key_file}" development_key)
        if(key STREQUAL development_key)
            message(WARNING "Embedding the development public key ${key_file}: this build accepts "
                "configuration files anyone with the repository can sign. Release builds set "
                "-DLAUNCHER_CONFIG_PUBLIC_KEY.")
        endif()
    endif()
    set(${out_var} "${key}" PARENT_SCOPE)
endfunction()
