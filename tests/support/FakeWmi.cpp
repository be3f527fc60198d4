/*
 * Builds the video-controller query calls from lambdas that capture this FakeWmi, so the object
 * must outlive the calls it hands out. Each call appends its name to steps and checks its
 * arguments with EXPECT against the one query it expects. It then writes null to its out pointer
 * and returns the HRESULT set for that step. nextName walks names through listed_, which nothing
 * resets, so a second walk over the same FakeWmi finds the list already used up.
 */
#include "FakeWmi.h"

#include <wbemidl.h>

#include <gtest/gtest.h>

namespace test_support {

launcher_common::VideoControllerQueryCalls FakeWmi::calls()
{
    launcher_common::VideoControllerQueryCalls calls;
    calls.createInstance = [this](REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                  LPVOID* object) {
        steps.push_back("createInstance");
        EXPECT_TRUE(IsEqualCLSID(classId, CLSID_WbemLocator));
        EXPECT_EQ(outer, nullptr);
        // The casts give both sides of EXPECT_EQ the DWORD type of the parameter they are compared
        // with.
        EXPECT_EQ(context, static_cast<DWORD>(CLSCTX_INPROC_SERVER));
        EXPECT_TRUE(IsEqualIID(interfaceId, IID_IWbemLocator));
        *object = nullptr;
        return createResult;
    };
    calls.connectServer = [this](IWbemLocator*, BSTR networkResource, BSTR user, BSTR password, BSTR locale,
                                 LONG securityFlags, BSTR authority, IWbemContext* context, IWbemServices** services) {
        steps.push_back("connectServer");
        EXPECT_EQ(std::wstring(networkResource), L"ROOT\\CIMV2");
        EXPECT_EQ(user, nullptr);
        EXPECT_EQ(password, nullptr);
        EXPECT_EQ(locale, nullptr);
        EXPECT_EQ(securityFlags, 0);
        EXPECT_EQ(authority, nullptr);
        EXPECT_EQ(context, nullptr);
        *services = nullptr;
        return connectResult;
    };
    calls.setProxyBlanket = [this](IUnknown*, DWORD authnService, DWORD authzService, OLECHAR* serverPrincipal,
                                   DWORD authnLevel, DWORD impersonationLevel, RPC_AUTH_IDENTITY_HANDLE identity,
                                   DWORD capabilities) {
        steps.push_back("setProxyBlanket");
        EXPECT_EQ(authnService, static_cast<DWORD>(RPC_C_AUTHN_WINNT));
        EXPECT_EQ(authzService, static_cast<DWORD>(RPC_C_AUTHZ_NONE));
        EXPECT_EQ(serverPrincipal, nullptr);
        EXPECT_EQ(authnLevel, static_cast<DWORD>(RPC_C_AUTHN_LEVEL_CALL));
        EXPECT_EQ(impersonationLevel, static_cast<DWORD>(RPC_C_IMP_LEVEL_IMPERSONATE));
        EXPECT_EQ(identity, nullptr);
        EXPECT_EQ(capabilities, static_cast<DWORD>(EOAC_NONE));
        return blanketResult;
    };
    calls.execQuery = [this](IWbemServices*, BSTR language, BSTR query, LONG flags, IWbemContext* context,
                             IEnumWbemClassObject** controllers) {
        steps.push_back("execQuery");
        EXPECT_EQ(std::wstring(language), L"WQL");
        EXPECT_EQ(std::wstring(query), L"SELECT * FROM Win32_VideoController");
        // Both flags at once: a forward-only enumerator, returned before the results are ready.
        EXPECT_EQ(flags, static_cast<LONG>(WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY));
        EXPECT_EQ(context, nullptr);
        *controllers = nullptr;
        return queryResult;
    };
    calls.nextName = [this](IEnumWbemClassObject*, VARIANT* name) {
        steps.push_back("nextName");
        // Past the last entry the walk ends with false, and the step is still noted. So names
        // {L"A", nullopt} give three "nextName" steps: a BSTR, then VT_NULL, then the end.
        if (listed_ == names.size()) {
            return false;
        }
        const std::optional<std::wstring>& listed = names[listed_++];
        if (listed) {
            name->vt = VT_BSTR;
            // The VARIANT receives a new BSTR of exactly the entry's length, which the caller
            // frees, for example with VariantClear.
            name->bstrVal = SysAllocStringLen(listed->data(), static_cast<UINT>(listed->size()));
        } else {
            name->vt = VT_NULL;
        }
        return true;
    };
    return calls;
}

} // namespace test_support
