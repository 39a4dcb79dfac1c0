// Identifiers, codes and structure layouts against the published OPC DA
// and COM definitions, and the server's class table entry.
#include <gtest/gtest.h>

#include <cstddef>

#include "serving/com/class_table.h"
#include "serving/opc/da3.h"
#include "serving/opc/opc_error_text.h"
#include "serving/opc/testing/opc_test_client.h"

namespace qv::opc {
namespace {

// Compares each identifier's text form against the registry-style braces form, so a single wrong
// byte in any GUID constant fails here.
TEST(OpcConformance, InterfaceIdentifiers) {
  const struct {
    GUID id;
    const char* text;
  } cases[] = {
      {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
      {IID_IDispatch, "{00020400-0000-0000-C000-000000000046}"},
      {IID_IEnumString, "{00000101-0000-0000-C000-000000000046}"},
      {IID_IEnumUnknown, "{00000100-0000-0000-C000-000000000046}"},
      {IID_IPersist, "{0000010C-0000-0000-C000-000000000046}"},
      {IID_IPersistFile, "{0000010B-0000-0000-C000-000000000046}"},
      {IID_IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}"},
      {IID_IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}"},
      {IID_IOPCServer, "{39C13A4D-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCServerPublicGroups, "{39C13A4E-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCBrowseServerAddressSpace, "{39C13A4F-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCGroupStateMgt, "{39C13A50-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCPublicGroupStateMgt, "{39C13A51-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCSyncIO, "{39C13A52-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCItemMgt, "{39C13A54-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IEnumOPCItemAttributes, "{39C13A55-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCDataCallback, "{39C13A70-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCAsyncIO2, "{39C13A71-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCItemProperties, "{39C13A72-011E-11D0-9675-0020AFD8ADB3}"},
      {IID_IOPCItemDeadbandMgt, "{5946DA93-8B39-4EC8-AB3D-AA73DF5BC86F}"},
      {IID_IOPCBrowse, "{39227004-A18F-4B57-8B0A-5235670F4468}"},
      {IID_IOPCItemIO, "{85C0B427-2893-4CBC-BD78-E5FC5146F08F}"},
      {IID_IOPCSyncIO2, "{730F5F0F-55B1-4C81-9E18-FF8A0904E1FA}"},
      {IID_IOPCAsyncIO3, "{0967B97B-36EF-423E-B6F8-6BFF1E40D39D}"},
      {IID_IOPCGroupStateMgt2, "{8E368666-D72E-4F78-87ED-647611C61C9F}"},
      {IID_IOPCCommon, "{F31DFDE2-07B6-11D2-B2D8-0060083BA1FB}"},
      {IID_IOPCShutdown, "{F31DFDE1-07B6-11D2-B2D8-0060083BA1FB}"},
      {CATID_OPCDAServer20, "{63D5F432-CFE4-11D1-B2C8-0060083BA1FB}"},
      {CLSID_DA3, "{74FDCB6C-924C-40EA-A848-5D7B02C11545}"},
      {IID_IDA3, "{EDB2EBA5-B344-46F1-9A46-5495CBC44FE0}"},
      {IID_IOPCGroup, "{FA4380E5-50AF-429B-AF94-4ADF77DD5F55}"},
      {CLSID_OPCGroup, "{9D4349B0-AD92-46D7-A1B6-4757768FE3A7}"},
      {DIID_DA3Unknown, "{5AB8290A-8B3F-44FF-8E02-A63DE434ACD4}"},
      {LIBID_QVRuraDodud, "{C2E5B0D7-8836-4EAF-A56D-5A3946BF5776}"},
  };
  // GuidToString must produce upper-case hex with braces and dashes for these comparisons to hold.
  for (const auto& c : cases) EXPECT_EQ(GuidToString(c.id), c.text);
}

// Checks result codes as raw 32-bit patterns, covering OPC errors, OPC success codes and the COM
// codes the server returns.
TEST(OpcConformance, ResultCodes) {
  const struct {
    HRESULT code;
    uint32_t bits;
  } cases[] = {
      {OPC_E_INVALIDHANDLE, 0xC0040001},
      {OPC_E_BADTYPE, 0xC0040004},
      {OPC_E_PUBLIC, 0xC0040005},
      {OPC_E_BADRIGHTS, 0xC0040006},
      {OPC_E_UNKNOWNITEMID, 0xC0040007},
      {OPC_E_INVALIDITEMID, 0xC0040008},
      {OPC_E_INVALIDFILTER, 0xC0040009},
      {OPC_E_UNKNOWNPATH, 0xC004000A},
      {OPC_E_RANGE, 0xC004000B},
      {OPC_E_DUPLICATENAME, 0xC004000C},
      {OPC_S_UNSUPPORTEDRATE, 0x0004000D},
      {OPC_S_CLAMP, 0x0004000E},
      {OPC_S_INUSE, 0x0004000F},
      {OPC_E_INVALIDCONFIGFILE, 0xC0040010},
      {OPC_E_NOTFOUND, 0xC0040011},
      {OPC_E_INVALID_PID, 0xC0040203},
      {E_INVALIDARG, 0x80070057},
      {E_OUTOFMEMORY, 0x8007000E},
      {E_POINTER, 0x80004003},
      {E_NOINTERFACE, 0x80004002},
      {E_FAIL, 0x80004005},
      {E_NOTIMPL, 0x80004001},
      {CONNECT_E_NOCONNECTION, 0x80040200},
      {RPC_E_WRONG_THREAD, 0x8001010E},
      {DISP_E_TYPEMISMATCH, 0x80020005},
  };
  // The cast compares bit patterns, so an HRESULT type that is signed still matches the unsigned
  // table values.
  for (const auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.code), c.bits);
  // Quality words are plain numbers rather than HRESULTs, so they are compared directly.
  EXPECT_EQ(OPC_QUALITY_GOOD, 192);
  EXPECT_EQ(OPC_QUALITY_OUT_OF_SERVICE, 28);
  EXPECT_EQ(OPC_QUALITY_BAD, 0);
}

// Field offsets as the published headers give them on a 64-bit target.
TEST(OpcConformance, StructureLayouts) {
  // VARIANT is 24 bytes with its 8-byte payload at offset 8; the records below depend on that size
  // and alignment.
  EXPECT_EQ(sizeof(FILETIME), 8u);
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(sizeof(VARIANT), 24u);
  EXPECT_EQ(offsetof(VARIANT, llVal), 8u);
  EXPECT_EQ(offsetof(OPCITEMSTATE, hClient), 0u);
  // FILETIME is two 32-bit halves, so it can follow the 4-byte hClient at offset 4. wQuality then
  // comes at 12, and the VARIANT is aligned up to 16, making 16 + 24 = 40 bytes.
  EXPECT_EQ(offsetof(OPCITEMSTATE, ftTimeStamp), 4u);
  EXPECT_EQ(offsetof(OPCITEMSTATE, wQuality), 12u);
  EXPECT_EQ(offsetof(OPCITEMSTATE, vDataValue), 16u);
  EXPECT_EQ(sizeof(OPCITEMSTATE), 40u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, ftStartTime), 0u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, ftCurrentTime), 8u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, ftLastUpdateTime), 16u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, dwServerState), 24u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, dwGroupCount), 28u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, dwBandWidth), 32u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, wMajorVersion), 36u);
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, wBuildNumber), 40u);
  // wBuildNumber at 40 takes 2 bytes, and the pointer is aligned to 8, so szVendorInfo sits at 48
  // rather than 42.
  EXPECT_EQ(offsetof(OPCSERVERSTATUS, szVendorInfo), 48u);
  EXPECT_EQ(offsetof(OPCITEMDEF, bActive), 16u);
  EXPECT_EQ(offsetof(OPCITEMDEF, pBlob), 32u);
  EXPECT_EQ(offsetof(OPCITEMDEF, vtRequestedDataType), 40u);
  EXPECT_EQ(offsetof(OPCITEMRESULT, dwAccessRights), 8u);
  EXPECT_EQ(offsetof(OPCITEMRESULT, pBlob), 16u);
  // The two pointers at the start plus the handles and rights put vtRequestedDataType at 48. The
  // VARIANT that follows is aligned up to 56.
  EXPECT_EQ(offsetof(OPCITEMATTRIBUTES, vtRequestedDataType), 48u);
  EXPECT_EQ(offsetof(OPCITEMATTRIBUTES, vEUInfo), 56u);
}

// Registers the server class, then checks its lookup by ProgID, its table entry, its category
// membership and what creation hands out.
TEST(OpcConformance, ClassTableEntry) {
  RegisterDA3Class();
  CLSID clsid{};
  // The ProgID is written in different letter case from kDA3ProgID, so the lookup must match
  // regardless of case.
  const std::u16string prog_id = Widen("kelvaro.qvruradoduDDA");
  ASSERT_EQ(CLSIDFromProgID(prog_id.c_str(), &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_DA3);
  TClassEntry entry;
  ASSERT_TRUE(FindClassEntry(CLSID_DA3, entry));
  EXPECT_EQ(entry.ProgId, "Kelvaro.QVRuraDodudDA");
  EXPECT_EQ(entry.Description, "QVRuraDodud Data Access Server Version 1.0");
  EXPECT_EQ(entry.Vendor, "Kelvaro Corporation");
  ASSERT_EQ(entry.Categories.size(), 1u);
  EXPECT_EQ(entry.Categories[0].Description, "QVRuraDodud OPC Data Access");
  // The class must be listed exactly once under the DA 2.0 category, and nothing may be listed
  // under DA 3.0.
  const std::vector<CLSID> da2 = ClassesImplementingCategory(CATID_OPCDAServer20);
  EXPECT_EQ(std::count(da2.begin(), da2.end(), CLSID_DA3), 1);
  EXPECT_TRUE(ClassesImplementingCategory(CATID_OPCDAServer30).empty());

  // Creation succeeds through a supported interface and answers E_NOINTERFACE for
  // IOPCItemSamplingMgt.
  TComPtr<IOPCCommon> common;
  ASSERT_EQ(CoCreateInstance(CLSID_DA3, nullptr, IID_IOPCCommon, common.OutVoid()), S_OK);
  TComPtr<IUnknown> none;
  EXPECT_EQ(CoCreateInstance(CLSID_DA3, nullptr, IID_IOPCItemSamplingMgt, none.OutVoid()),
            E_NOINTERFACE);
  // The group class has identifiers but no creatable class entry, so creating it directly gives
  // REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(CLSID_OPCGroup, nullptr, IID_IUnknown, none.OutVoid()),
            REGDB_E_CLASSNOTREG);
}

// OPC texts come back verbatim, but system texts lose their final period and line break. For
// example, E_INVALIDARG gives "The parameter is incorrect".
TEST(OpcConformance, ErrorTexts) {
  EXPECT_EQ(OpcErrorText(OPC_E_DUPLICATENAME), "Duplicate name not allowed.");
  EXPECT_EQ(OpcErrorText(OPC_S_INUSE),
            "The operation cannot be completed because the object still has references that "
            "exist.");
  EXPECT_EQ(OpcErrorText(E_INVALIDARG), "The parameter is incorrect");
  EXPECT_EQ(OpcErrorText(E_FAIL), "Unspecified error");
  // A code in neither table yields an empty string rather than an error.
  EXPECT_EQ(OpcErrorText(MakeResult(0x8FFF1234)), "");

  testing::TOpcTestClient client;
  auto common = client.As<IOPCCommon>(IID_IOPCCommon);
  LPWSTR text = nullptr;
  // GetErrorString through IOPCCommon returns a task-allocated string, which TakeString takes
  // over.
  ASSERT_EQ(common->GetErrorString(OPC_E_INVALIDHANDLE, &text), S_OK);
  EXPECT_EQ(testing::TakeString(text), "The value of the handle is invalid.");
  // The server interface's GetErrorString with a locale argument gives the same text as the common
  // interface.
  ASSERT_EQ(client.Server()->GetErrorString(E_INVALIDARG, 1031, &text), S_OK);
  EXPECT_EQ(testing::TakeString(text), "The parameter is incorrect");
}

}  // namespace
}  // namespace qv::opc
