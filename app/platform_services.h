// The platform's implementations of the storage services: the POSIX
// environment, the SQLite/PostgreSQL provider, the workbook layer and the
// XML check. The program builds one at start-up and hands `Services()` to
// the shell; tests of the shell build their own.
#ifndef QV_APP_PLATFORM_SERVICES_H_
#define QV_APP_PLATFORM_SERVICES_H_

#include "platform/db/platform_db_provider.h"
#include "platform/env/posix_env.h"
#include "platform/workbook/ooxml_workbook.h"
#include "platform/xml/pugi_xml_document_check.h"
#include "storage/storage_services.h"

namespace qv {

class TPlatformServices {
 public:
  TPlatformServices() = default;
  TPlatformServices(const TPlatformServices&) = delete;
  TPlatformServices& operator=(const TPlatformServices&) = delete;

  // Pointers into this object: it must outlive every user.
  TStorageServices Services() { return {&env_, &databases_, &workbooks_, &xml_check_}; }

 private:
  TPosixEnv env_;
  TPlatformDbProvider databases_;
  TOoxmlWorkbookProvider workbooks_;
  TPugiXmlDocumentCheck xml_check_;
};

}  // namespace qv

#endif  // QV_APP_PLATFORM_SERVICES_H_
