# The warning options of the project's own code (dependencies come in as imported targets and are
# not affected). Warnings stop the build only where it is asked for: the project's own checks turn
# the option on to hold the line at zero, while a user's newer compiler, with warnings this code
# has not met yet, still builds.
option(LAUNCHER_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" OFF)
set(LAUNCHER_WARNINGS -Wall -Wextra)
if(LAUNCHER_WARNINGS_AS_ERRORS)
    list(APPEND LAUNCHER_WARNINGS -Werror)
endif()
