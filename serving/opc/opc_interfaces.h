// The OPC Data Access 2.05 and 3.0 custom interfaces and the OPC Common
// interfaces, with their published identifiers, structures, codes and
// method order. Clients in this process (or a bridge) use them as a COM
// client would.
#ifndef QV_SERVING_OPC_OPC_INTERFACES_H_
#define QV_SERVING_OPC_OPC_INTERFACES_H_

#include "serving/com/com_interfaces.h"
#include "serving/com/file_time.h"
#include "serving/com/variant.h"

namespace qv::opc {

using namespace qv::com;  // NOLINT: the interfaces are written in COM's own vocabulary

using OPCHANDLE = DWORD;

// Chooses where a synchronous read takes its value from. In the group tests, cache reads from an
// inactive group come back OUT_OF_SERVICE while device reads still come back GOOD.
enum OPCDATASOURCE : DWORD { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };
// Filter for BrowseOPCItemIDs: branches only, leaves only, or every item as one flat list.
enum OPCBROWSETYPE : DWORD { OPC_BRANCH = 1, OPC_LEAF = 2, OPC_FLAT = 3 };
// Shape of the address space that QueryOrganization reports.
enum OPCNAMESPACETYPE : DWORD { OPC_NS_HIERARCHIAL = 1, OPC_NS_FLAT = 2 };
// Moves for ChangeBrowsePosition; OPC_BROWSE_TO takes its target from the string argument.
enum OPCBROWSEDIRECTION : DWORD { OPC_BROWSE_UP = 1, OPC_BROWSE_DOWN = 2, OPC_BROWSE_TO = 3 };
// Kind of engineering-unit information held in OPCITEMATTRIBUTES::vEUInfo.
enum OPCEUTYPE : DWORD { OPC_NOENUM = 0, OPC_ANALOG = 1, OPC_ENUMERATED = 2 };
// Server state reported in OPCSERVERSTATUS::dwServerState.
enum OPCSERVERSTATE : DWORD {
  OPC_STATUS_RUNNING = 1,
  OPC_STATUS_FAILED = 2,
  OPC_STATUS_NOCONFIG = 3,
  OPC_STATUS_SUSPENDED = 4,
  OPC_STATUS_TEST = 5,
  OPC_STATUS_COMM_FAULT = 6
};
// Which groups CreateGroupEnumerator lists, private, public or both, as connections or as names.
enum OPCENUMSCOPE : DWORD {
  OPC_ENUM_PRIVATE_CONNECTIONS = 1,
  OPC_ENUM_PUBLIC_CONNECTIONS = 2,
  OPC_ENUM_ALL_CONNECTIONS = 3,
  OPC_ENUM_PRIVATE = 4,
  OPC_ENUM_PUBLIC = 5,
  OPC_ENUM_ALL = 6
};
// Element filter for IOPCBrowse::Browse.
enum OPCBROWSEFILTER : DWORD {
  OPC_BROWSE_FILTER_ALL = 1,
  OPC_BROWSE_FILTER_BRANCHES = 2,
  OPC_BROWSE_FILTER_ITEMS = 3
};

// Access-rights bits, combined with OR. Items in the group tests report 3, meaning both.
inline constexpr DWORD OPC_READABLE = 1;
inline constexpr DWORD OPC_WRITEABLE = 2;
// Bits of OPCBROWSEELEMENT::dwFlagValue.
inline constexpr DWORD OPC_BROWSE_HASCHILDREN = 1;
inline constexpr DWORD OPC_BROWSE_ISITEM = 2;
// Item quality words, as found in OPCITEMSTATE::wQuality and in the quality arrays of the
// callbacks.
inline constexpr WORD OPC_QUALITY_BAD = 0x00;
inline constexpr WORD OPC_QUALITY_OUT_OF_SERVICE = 0x1C;
inline constexpr WORD OPC_QUALITY_GOOD = 0xC0;
// Locale ids accepted where an LCID is passed, such as AddGroup or IOPCCommon::SetLocaleID.
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// Published OPC result codes, built from their 32-bit values by MakeResult. The E codes are
// failures; the S codes are successes whose results are still valid.
inline constexpr HRESULT OPC_E_INVALIDHANDLE = MakeResult(0xC0040001);
inline constexpr HRESULT OPC_E_BADTYPE = MakeResult(0xC0040004);
inline constexpr HRESULT OPC_E_PUBLIC = MakeResult(0xC0040005);
inline constexpr HRESULT OPC_E_BADRIGHTS = MakeResult(0xC0040006);
inline constexpr HRESULT OPC_E_UNKNOWNITEMID = MakeResult(0xC0040007);
inline constexpr HRESULT OPC_E_INVALIDITEMID = MakeResult(0xC0040008);
inline constexpr HRESULT OPC_E_INVALIDFILTER = MakeResult(0xC0040009);
inline constexpr HRESULT OPC_E_UNKNOWNPATH = MakeResult(0xC004000A);
inline constexpr HRESULT OPC_E_RANGE = MakeResult(0xC004000B);
inline constexpr HRESULT OPC_E_DUPLICATENAME = MakeResult(0xC004000C);
inline constexpr HRESULT OPC_S_UNSUPPORTEDRATE = MakeResult(0x0004000D);
inline constexpr HRESULT OPC_S_CLAMP = MakeResult(0x0004000E);
inline constexpr HRESULT OPC_S_INUSE = MakeResult(0x0004000F);
inline constexpr HRESULT OPC_E_INVALIDCONFIGFILE = MakeResult(0xC0040010);
inline constexpr HRESULT OPC_E_NOTFOUND = MakeResult(0xC0040011);
inline constexpr HRESULT OPC_E_INVALID_PID = MakeResult(0xC0040203);
// The success code an enumerator returns when it reached its end early.
inline constexpr HRESULT kEnumEndReached = 1781;

// One item request to AddItems or ValidateItems. The strings and blob are borrowed from the caller
// only for the duration of the call.
struct OPCITEMDEF {
  LPWSTR szAccessPath;
  LPWSTR szItemID;
  BOOL bActive;
  OPCHANDLE hClient;
  DWORD dwBlobSize;
  BYTE* pBlob;
  VARTYPE vtRequestedDataType;
  WORD wReserved;
};

// Per-item answer of AddItems and ValidateItems, returned in one array that the caller frees with
// CoTaskMemFree. hServer is the handle used in every later call on the item.
struct OPCITEMRESULT {
  OPCHANDLE hServer;
  VARTYPE vtCanonicalDataType;
  WORD wReserved;
  DWORD dwAccessRights;
  DWORD dwBlobSize;
  BYTE* pBlob;
};

// Item value returned by a synchronous read. The caller clears vDataValue before freeing the
// array.
struct OPCITEMSTATE {
  OPCHANDLE hClient;
  FILETIME ftTimeStamp;
  WORD wQuality;
  WORD wReserved;
  VARIANT vDataValue;
};

// Filled by IOPCServer::GetStatus; szVendorInfo is a separate allocation.
struct OPCSERVERSTATUS {
  FILETIME ftStartTime;
  FILETIME ftCurrentTime;
  FILETIME ftLastUpdateTime;
  OPCSERVERSTATE dwServerState;
  DWORD dwGroupCount;
  DWORD dwBandWidth;
  WORD wMajorVersion;
  WORD wMinorVersion;
  WORD wBuildNumber;
  WORD wReserved;
  LPWSTR szVendorInfo;
};

// One entry from IEnumOPCItemAttributes::Next. The caller frees szAccessPath and szItemID of each
// entry, and then the array.
struct OPCITEMATTRIBUTES {
  LPWSTR szAccessPath;
  LPWSTR szItemID;
  BOOL bActive;
  OPCHANDLE hClient;
  OPCHANDLE hServer;
  DWORD dwAccessRights;
  DWORD dwBlobSize;
  BYTE* pBlob;
  VARTYPE vtRequestedDataType;
  VARTYPE vtCanonicalDataType;
  OPCEUTYPE dwEUType;
  VARIANT vEUInfo;
};

// A value to write, with an optional quality and time stamp, each used only when its flag is set.
struct OPCITEMVQT {
  VARIANT vDataValue;
  BOOL bQualitySpecified;
  WORD wQuality;
  WORD wReserved;
  BOOL bTimeStampSpecified;
  DWORD dwReserved;
  FILETIME ftTimeStamp;
};

// One property of an item, carrying its own error code.
struct OPCITEMPROPERTY {
  VARTYPE vtDataType;
  WORD wReserved;
  DWORD dwPropertyID;
  LPWSTR szItemID;
  LPWSTR szDescription;
  VARIANT vValue;
  HRESULT hrErrorID;
  DWORD dwReserved;
};

// The properties of one item, as returned by GetProperties and embedded in browse elements.
struct OPCITEMPROPERTIES {
  HRESULT hrErrorID;
  DWORD dwNumProperties;
  OPCITEMPROPERTY* pItemProperties;
  DWORD dwReserved;
};

// One branch or item found by IOPCBrowse::Browse.
struct OPCBROWSEELEMENT {
  LPWSTR szName;
  LPWSTR szItemID;
  DWORD dwFlagValue;
  DWORD dwReserved;
  OPCITEMPROPERTIES ItemProperties;
};

// Published identifiers.
inline constexpr IID IID_IOPCServer = {
    0x39c13a4d, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCServerPublicGroups = {
    0x39c13a4e, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCBrowseServerAddressSpace = {
    0x39c13a4f, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCGroupStateMgt = {
    0x39c13a50, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCPublicGroupStateMgt = {
    0x39c13a51, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCSyncIO = {
    0x39c13a52, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCItemMgt = {
    0x39c13a54, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IEnumOPCItemAttributes = {
    0x39c13a55, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCDataCallback = {
    0x39c13a70, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCAsyncIO2 = {
    0x39c13a71, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCItemProperties = {
    0x39c13a72, 0x011e, 0x11d0, {0x96, 0x75, 0x00, 0x20, 0xaf, 0xd8, 0xad, 0xb3}};
inline constexpr IID IID_IOPCItemDeadbandMgt = {
    0x5946DA93, 0x8B39, 0x4ec8, {0xAB, 0x3D, 0xAA, 0x73, 0xDF, 0x5B, 0xC8, 0x6F}};
inline constexpr IID IID_IOPCItemSamplingMgt = {
    0x3E22D313, 0xF08B, 0x41a5, {0x86, 0xC8, 0x95, 0xE9, 0x5C, 0xB4, 0x9F, 0xFC}};
inline constexpr IID IID_IOPCBrowse = {
    0x39227004, 0xA18F, 0x4b57, {0x8B, 0x0A, 0x52, 0x35, 0x67, 0x0F, 0x44, 0x68}};
inline constexpr IID IID_IOPCItemIO = {
    0x85C0B427, 0x2893, 0x4cbc, {0xBD, 0x78, 0xE5, 0xFC, 0x51, 0x46, 0xF0, 0x8F}};
inline constexpr IID IID_IOPCSyncIO2 = {
    0x730F5F0F, 0x55B1, 0x4c81, {0x9E, 0x18, 0xFF, 0x8A, 0x09, 0x04, 0xE1, 0xFA}};
inline constexpr IID IID_IOPCAsyncIO3 = {
    0x0967B97B, 0x36EF, 0x423e, {0xB6, 0xF8, 0x6B, 0xFF, 0x1E, 0x40, 0xD3, 0x9D}};
inline constexpr IID IID_IOPCGroupStateMgt2 = {
    0x8E368666, 0xD72E, 0x4f78, {0x87, 0xED, 0x64, 0x76, 0x11, 0xC6, 0x1C, 0x9F}};
inline constexpr IID IID_IOPCCommon = {
    0xF31DFDE2, 0x07B6, 0x11d2, {0xB2, 0xD8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
inline constexpr IID IID_IOPCShutdown = {
    0xF31DFDE1, 0x07B6, 0x11d2, {0xB2, 0xD8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
// Component categories a server registers to announce which Data Access versions it implements.
inline constexpr CATID CATID_OPCDAServer10 = {
    0x63D5F430, 0xCFE4, 0x11d1, {0xB2, 0xC8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
inline constexpr CATID CATID_OPCDAServer20 = {
    0x63D5F432, 0xCFE4, 0x11d1, {0xB2, 0xC8, 0x00, 0x60, 0x08, 0x3B, 0xA1, 0xFB}};
inline constexpr CATID CATID_OPCDAServer30 = {
    0xCC603642, 0x66D7, 0x48f1, {0xB6, 0x9A, 0xB6, 0x25, 0xE7, 0x36, 0x52, 0xD7}};

// The root interface of the server. Here and in every interface below, the declaration order is
// the vtable order clients call through, so reordering or inserting a method breaks binary
// callers.
class IOPCServer : public IUnknown {
 public:
  // Creates a group and returns its server handle and the rate the server will use, which may
  // differ from the one requested.
  virtual HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                           OPCHANDLE hClientGroup, LONG* pTimeBias, FLOAT* pPercentDeadband,
                           DWORD dwLCID, OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate,
                           REFIID riid, LPUNKNOWN* ppUnk) = 0;
  virtual HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) = 0;
  virtual HRESULT GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) = 0;
  virtual HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) = 0;
  // Removes a group by its server handle; the group tests call it with bForce true from inside a
  // callback.
  virtual HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
  virtual HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) = 0;

 protected:
  // Protected and non-virtual, so no caller deletes an object through an interface pointer;
  // lifetime runs through AddRef and Release.
  ~IOPCServer() = default;
};

class IOPCServerPublicGroups : public IUnknown {
 public:
  virtual HRESULT GetPublicGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) = 0;
  virtual HRESULT RemovePublicGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;

 protected:
  ~IOPCServerPublicGroups() = default;
};

class IOPCBrowseServerAddressSpace : public IUnknown {
 public:
  virtual HRESULT QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) = 0;
  virtual HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) = 0;
  virtual HRESULT BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria,
                                   VARTYPE vtDataTypeFilter, DWORD dwAccessRightsFilter,
                                   LPENUMSTRING* ppIEnumString) = 0;
  virtual HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) = 0;
  virtual HRESULT BrowseAccessPaths(LPCWSTR szItemID, LPENUMSTRING* ppIEnumString) = 0;

 protected:
  ~IOPCBrowseServerAddressSpace() = default;
};

class IOPCGroupStateMgt : public IUnknown {
 public:
  // Each out pointer receives one setting; ppName receives an allocated string that the caller
  // frees.
  virtual HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                           FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                           OPCHANDLE* phServerGroup) = 0;
  // A null pointer leaves that setting as it is; the group tests change only the rate, or only the
  // active flag, this way.
  virtual HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive,
                           LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD* pLCID,
                           OPCHANDLE* phClientGroup) = 0;
  // The group tests show that an empty name is refused, and so is any name already in use,
  // including the group's own.
  virtual HRESULT SetName(LPCWSTR szName) = 0;
  // Copies the group and its items under a new name and returns the interface asked for by riid.
  virtual HRESULT CloneGroup(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) = 0;

 protected:
  ~IOPCGroupStateMgt() = default;
};

// Extends the base interface, so its vtable starts with the base's methods.
class IOPCGroupStateMgt2 : public IOPCGroupStateMgt {
 public:
  virtual HRESULT SetKeepAlive(DWORD dwKeepAliveTime, DWORD* pdwRevisedKeepAliveTime) = 0;
  virtual HRESULT GetKeepAlive(DWORD* pdwKeepAliveTime) = 0;

 protected:
  ~IOPCGroupStateMgt2() = default;
};

class IOPCPublicGroupStateMgt : public IUnknown {
 public:
  virtual HRESULT GetState(BOOL* pPublic) = 0;
  virtual HRESULT MoveToPublic() = 0;

 protected:
  ~IOPCPublicGroupStateMgt() = default;
};

class IOPCSyncIO : public IUnknown {
 public:
  // Per-item outcomes go to ppErrors, and the call returns S_FALSE when any item failed.
  virtual HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                       OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) = 0;
  virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                        HRESULT** ppErrors) = 0;

 protected:
  ~IOPCSyncIO() = default;
};

class IOPCSyncIO2 : public IOPCSyncIO {
 public:
  virtual HRESULT ReadMaxAge(DWORD dwCount, OPCHANDLE* phServer, DWORD* pdwMaxAge,
                             VARIANT** ppvValues, WORD** ppwQualities, FILETIME** ppftTimeStamps,
                             HRESULT** ppErrors) = 0;
  virtual HRESULT WriteVQT(DWORD dwCount, OPCHANDLE* phServer, OPCITEMVQT* pItemVQT,
                           HRESULT** ppErrors) = 0;

 protected:
  ~IOPCSyncIO2() = default;
};

class IOPCItemMgt : public IUnknown {
 public:
  // As with Read, the results and errors arrays belong to the caller, and one failed item makes
  // the call return S_FALSE.
  virtual HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                           HRESULT** ppErrors) = 0;
  virtual HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                                OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) = 0;
  virtual HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) = 0;
  virtual HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                                 HRESULT** ppErrors) = 0;
  virtual HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                                   HRESULT** ppErrors) = 0;
  // In the group tests, a refused type leaves this call at S_OK, with the refusal only in
  // ppErrors.
  virtual HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                               HRESULT** ppErrors) = 0;
  // Returns S_FALSE and no enumerator when the group holds no items.
  virtual HRESULT CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) = 0;

 protected:
  ~IOPCItemMgt() = default;
};

class IEnumOPCItemAttributes : public IUnknown {
 public:
  // Returns up to celt entries, and a success code other than S_OK when fewer were left.
  virtual HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) = 0;

 protected:
  ~IEnumOPCItemAttributes() = default;
};

// Implemented by the client and called by the group. Data changes and refreshes go to
// OnDataChange, and asynchronous read and write completions to the next two methods, each with the
// client handles and the request's transaction id.
class IOPCDataCallback : public IUnknown {
 public:
  virtual HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                               HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                               VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                               HRESULT* pErrors) = 0;
  virtual HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                 HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                                 VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                                 HRESULT* pErrors) = 0;
  virtual HRESULT OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr,
                                  DWORD dwCount, OPCHANDLE* pClienthandles, HRESULT* pErrors) = 0;
  // Acknowledges a request dropped through Cancel2.
  virtual HRESULT OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) = 0;

 protected:
  ~IOPCDataCallback() = default;
};

class IOPCAsyncIO2 : public IUnknown {
 public:
  // Requests are queued and answered through IOPCDataCallback on a later tick of the group.
  // pdwCancelID receives the id that Cancel2 takes.
  virtual HRESULT Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID,
                       DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
  virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                        DWORD dwTransactionID, DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
  virtual HRESULT Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) = 0;
  virtual HRESULT Cancel2(DWORD dwCancelID) = 0;
  // Turning this off stops OnDataChange calls but not the group's polling.
  virtual HRESULT SetEnable(BOOL bEnable) = 0;
  virtual HRESULT GetEnable(BOOL* pbEnable) = 0;

 protected:
  ~IOPCAsyncIO2() = default;
};

// Methods added by Data Access 3.0, placed after the IOPCAsyncIO2 methods.
class IOPCAsyncIO3 : public IOPCAsyncIO2 {
 public:
  virtual HRESULT ReadMaxAge(DWORD dwCount, OPCHANDLE* phServer, DWORD* pdwMaxAge,
                             DWORD dwTransactionID, DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
  virtual HRESULT WriteVQT(DWORD dwCount, OPCHANDLE* phServer, OPCITEMVQT* pItemVQT,
                           DWORD dwTransactionID, DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
  virtual HRESULT RefreshMaxAge(DWORD dwMaxAge, DWORD dwTransactionID, DWORD* pdwCancelID) = 0;

 protected:
  ~IOPCAsyncIO3() = default;
};

class IOPCItemProperties : public IUnknown {
 public:
  // Lists and reads the properties of an item named by its ID.
  virtual HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                           LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) = 0;
  virtual HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                                    VARIANT** ppvData, HRESULT** ppErrors) = 0;
  virtual HRESULT LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                                LPWSTR** ppszNewItemIDs, HRESULT** ppErrors) = 0;

 protected:
  ~IOPCItemProperties() = default;
};

class IOPCItemDeadbandMgt : public IUnknown {
 public:
  // Per-item deadbands that override the group's percent deadband.
  virtual HRESULT SetItemDeadband(DWORD dwCount, OPCHANDLE* phServer, FLOAT* pPercentDeadband,
                                  HRESULT** ppErrors) = 0;
  virtual HRESULT GetItemDeadband(DWORD dwCount, OPCHANDLE* phServer, FLOAT** ppPercentDeadband,
                                  HRESULT** ppErrors) = 0;
  virtual HRESULT ClearItemDeadband(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) = 0;

 protected:
  ~IOPCItemDeadbandMgt() = default;
};

class IOPCBrowse : public IUnknown {
 public:
  virtual HRESULT GetProperties(DWORD dwItemCount, LPWSTR* pszItemIDs, BOOL bReturnPropertyValues,
                                DWORD dwPropertyCount, DWORD* pdwPropertyIDs,
                                OPCITEMPROPERTIES** ppItemProperties) = 0;
  virtual HRESULT Browse(LPWSTR szItemID, LPWSTR* pszContinuationPoint, DWORD dwMaxElementsReturned,
                         OPCBROWSEFILTER dwBrowseFilter, LPWSTR szElementNameFilter,
                         LPWSTR szVendorFilter, BOOL bReturnAllProperties,
                         BOOL bReturnPropertyValues, DWORD dwPropertyCount, DWORD* pdwPropertyIDs,
                         BOOL* pbMoreElements, DWORD* pdwCount,
                         OPCBROWSEELEMENT** ppBrowseElements) = 0;

 protected:
  ~IOPCBrowse() = default;
};

class IOPCItemIO : public IUnknown {
 public:
  // Reads and writes items by their IDs, without a group.
  virtual HRESULT Read(DWORD dwCount, LPCWSTR* pszItemIDs, DWORD* pdwMaxAge, VARIANT** ppvValues,
                       WORD** ppwQualities, FILETIME** ppftTimeStamps, HRESULT** ppErrors) = 0;
  virtual HRESULT WriteVQT(DWORD dwCount, LPCWSTR* pszItemIDs, OPCITEMVQT* pItemVQT,
                           HRESULT** ppErrors) = 0;

 protected:
  ~IOPCItemIO() = default;
};

// Locale, error text and client name for a connection to a server.
class IOPCCommon : public IUnknown {
 public:
  virtual HRESULT SetLocaleID(LCID dwLcid) = 0;
  virtual HRESULT GetLocaleID(LCID* pdwLcid) = 0;
  virtual HRESULT QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) = 0;
  virtual HRESULT GetErrorString(HRESULT dwError, LPWSTR* ppString) = 0;
  virtual HRESULT SetClientName(LPCWSTR szName) = 0;

 protected:
  ~IOPCCommon() = default;
};

class IOPCShutdown : public IUnknown {
 public:
  // Called by the server on the client to announce shutdown, with the reason as text.
  virtual HRESULT ShutdownRequest(LPCWSTR szReason) = 0;

 protected:
  ~IOPCShutdown() = default;
};

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_OPC_INTERFACES_H_
