// The services every store reaches the world through: the environment
// (files, folders, clock), the database provider, the workbook provider and
// the XML document check. The program builds them once, at start-up, from
// platform/; tests put real ones or fault-injecting wrappers here.
#ifndef QV_STORAGE_STORAGE_SERVICES_H_
#define QV_STORAGE_STORAGE_SERVICES_H_

namespace qv {

class TEnv;
class IDbProvider;
class IWorkbookProvider;
class IXmlDocumentCheck;

struct TStorageServices {
  // Files, folders and the clock; every store that writes files or reads
  // the time needs it.
  TEnv* Env = nullptr;
  // Opens the database stores' aliases; null fails their Connect ("No
  // database provider is installed").
  IDbProvider* Databases = nullptr;
  // Reads and writes workbooks; null fails every workbook write and export.
  IWorkbookProvider* Workbooks = nullptr;
  // Examines an existing XML document; null fails every load of one with
  // the XML store's write error.
  const IXmlDocumentCheck* XmlCheck = nullptr;
};

}  // namespace qv

#endif  // QV_STORAGE_STORAGE_SERVICES_H_
