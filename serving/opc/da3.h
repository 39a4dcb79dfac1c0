// TDA3: the OPC Data Access server object, one per client. Its address
// space is the realtime caches: branches are cache names, leaves their
// items, item IDs are cache "." item. Every value is text with the
// canonical type VT_VARIANT. Calls are made on the apartment's thread (the
// one that created the object); others get RPC_E_WRONG_THREAD.
#ifndef QV_SERVING_OPC_DA3_H_
#define QV_SERVING_OPC_DA3_H_

#include <atomic>
#include <string>
#include <vector>

#include "serving/opc/da3_identifiers.h"
#include "serving/opc/server_list.h"

namespace qv::opc {

class TOPCGroup;
struct TGroupSettings;

class TDA3 final : public IOPCServer,
                   public IOPCCommon,
                   public IOPCServerPublicGroups,
                   public IOPCBrowseServerAddressSpace,
                   public IOPCItemProperties,
                   public IOPCBrowse,
                   public IOPCItemIO,
                   public IConnectionPointContainer,
                   public IPersistFile,
                   public IDA3 {
 public:
  // A new server object handing out interface `iid` (the class's creator).
  static HRESULT CreateInstance(REFIID iid, void** object);

  // The server tick: LastUpdateTime becomes `now` (local date-time), then
  // every private group and every public group ticks.
  void OpcServerTick(double now);

  // Group names, compared exactly. NameInUse looks at private and public
  // groups, PrivateNameInUse at private ones.
  bool NameInUse(const std::string& name) const;
  bool PrivateNameInUse(const std::string& name) const;
  // Appends the tick count to `name` until no group has it (ten tries).
  bool GenerateName(std::string& name) const;
  // A new private group held by the list; LastUpdateTime becomes now.
  TOPCGroup* AddPrivateGroup(const TGroupSettings& settings);

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  // IOPCServer
  HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate,
                   OPCHANDLE hClientGroup, LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID,
                   OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate, REFIID riid,
                   LPUNKNOWN* ppUnk) override;
  HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) override;
  HRESULT GetGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;
  HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) override;
  HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) override;
  HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, LPUNKNOWN* ppUnk) override;

  // IOPCCommon
  HRESULT SetLocaleID(LCID dwLcid) override;
  HRESULT GetLocaleID(LCID* pdwLcid) override;
  HRESULT QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) override;
  HRESULT GetErrorString(HRESULT dwError, LPWSTR* ppString) override;
  HRESULT SetClientName(LPCWSTR szName) override;

  // IOPCServerPublicGroups
  HRESULT GetPublicGroupByName(LPCWSTR szName, REFIID riid, LPUNKNOWN* ppUnk) override;
  HRESULT RemovePublicGroup(OPCHANDLE hServerGroup, BOOL bForce) override;

  // IOPCBrowseServerAddressSpace
  HRESULT QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) override;
  HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) override;
  HRESULT BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria,
                           VARTYPE vtDataTypeFilter, DWORD dwAccessRightsFilter,
                           LPENUMSTRING* ppIEnumString) override;
  HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) override;
  HRESULT BrowseAccessPaths(LPCWSTR szItemID, LPENUMSTRING* ppIEnumString) override;

  // IOPCItemProperties
  HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                   LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) override;
  HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                            VARIANT** ppvData, HRESULT** ppErrors) override;
  HRESULT LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs,
                        LPWSTR** ppszNewItemIDs, HRESULT** ppErrors) override;

  // IOPCBrowse
  HRESULT GetProperties(DWORD dwItemCount, LPWSTR* pszItemIDs, BOOL bReturnPropertyValues,
                        DWORD dwPropertyCount, DWORD* pdwPropertyIDs,
                        OPCITEMPROPERTIES** ppItemProperties) override;
  HRESULT Browse(LPWSTR szItemID, LPWSTR* pszContinuationPoint, DWORD dwMaxElementsReturned,
                 OPCBROWSEFILTER dwBrowseFilter, LPWSTR szElementNameFilter, LPWSTR szVendorFilter,
                 BOOL bReturnAllProperties, BOOL bReturnPropertyValues, DWORD dwPropertyCount,
                 DWORD* pdwPropertyIDs, BOOL* pbMoreElements, DWORD* pdwCount,
                 OPCBROWSEELEMENT** ppBrowseElements) override;

  // IOPCItemIO
  HRESULT Read(DWORD dwCount, LPCWSTR* pszItemIDs, DWORD* pdwMaxAge, VARIANT** ppvValues,
               WORD** ppwQualities, FILETIME** ppftTimeStamps, HRESULT** ppErrors) override;
  HRESULT WriteVQT(DWORD dwCount, LPCWSTR* pszItemIDs, OPCITEMVQT* pItemVQT,
                   HRESULT** ppErrors) override;

  // IConnectionPointContainer: one point, for IOPCShutdown.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // IPersist, IPersistFile: nothing to persist.
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(LPCOLESTR, DWORD) override { return S_FALSE; }
  HRESULT Save(LPCOLESTR, BOOL) override { return S_FALSE; }
  HRESULT SaveCompleted(LPCOLESTR) override { return S_FALSE; }
  HRESULT GetCurFile(LPOLESTR* ppszFileName) override;

  // IDispatch of IDA3: the interface has no members.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

 private:
  // The single-connection point of IOPCShutdown; shares the server's life.
  class TShutdownPoint : public IConnectionPoint {
   public:
    explicit TShutdownPoint(TDA3& server) : server_(server) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return server_.AddRef(); }
    ULONG Release() override { return server_.Release(); }
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

   private:
    TDA3& server_;
  };

  TDA3();
  ~TDA3();
  TOPCGroup* FindPrivateGroup(const std::string& name) const;
  // Fills one OPCITEMPROPERTIES record for an existing item.
  HRESULT FillProperties(const std::string& item_id, bool with_values, DWORD count,
                         const DWORD* ids, OPCITEMPROPERTIES& out);
  // The OPCBROWSEELEMENT records of a browse (see Browse).
  HRESULT FillElements(const std::vector<std::string>& names, const std::string& cache,
                       bool all_properties, bool with_values, DWORD property_count,
                       const DWORD* property_ids, OPCBROWSEELEMENT* out);

  TApartment apartment_;
  std::atomic<ULONG> refs_{0};
  std::string browse_position_;
  LCID locale_id_ = LOCALE_SYSTEM_DEFAULT;
  std::string client_name_;
  double start_time_;
  double last_update_time_ = 0;
  std::vector<TOPCGroup*> private_groups_;  // one reference each
  std::vector<TOPCGroup*> public_groups_;   // one reference each
  TComPtr<IOPCShutdown> shutdown_sink_;
  TShutdownPoint shutdown_point_{*this};
};

// Enters DA3 in the class table: ProgID, description, vendor and the OPC
// Data Access 2.0 server category. Registers nothing outside the process.
void RegisterDA3Class();

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_DA3_H_
