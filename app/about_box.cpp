/*
 * Builds the about dialog: a bold enlarged name, the part number, the version line and an OK
 * button that accepts it. The version line comes from two compile-time strings, with defaults for
 * builds that do not define them.
 */
#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef QV_PRODUCT_VERSION
#define QV_PRODUCT_VERSION "0.0.0"
#endif
#ifndef QV_FILE_VERSION
// The file version falls back to the product version, so the file version still starts with the
// product version.
#define QV_FILE_VERSION QV_PRODUCT_VERSION
#endif

namespace qv {

std::string ProductVersion() { return QV_PRODUCT_VERSION; }
std::string FileVersion() { return QV_FILE_VERSION; }

std::string VersionLine(const std::string& product_version, const std::string& file_version) {
  size_t position = std::string::npos;
  size_t from = 0;
  for (int dots = 0; dots < 3; ++dots) {
    position = file_version.find('.', from);
    if (position == std::string::npos) break;
    from = position + 1;
  }
  const std::string build =
      position == std::string::npos ? std::string() : file_version.substr(position + 1);
  return "Version " + product_version + " (Build " + build + ")";
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About QV RuraDodud");
  auto* name = new QLabel("QV RuraDodud");
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  name->setFont(big);
  auto* part = new QLabel("XXXX-XXXX");
  auto* version = new QLabel(QString::fromStdString(VersionLine(ProductVersion(), FileVersion())));
  version->setObjectName("VersionLabel");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  layout->addWidget(part);
  layout->addWidget(version);
  layout->addSpacing(12);
  layout->addWidget(buttons);
}

}  // namespace qv
