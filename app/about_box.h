// The about box: application name, part number and version.
#ifndef QV_APP_ABOUT_BOX_H_
#define QV_APP_ABOUT_BOX_H_

#include <QDialog>
#include <string>

namespace qv {

// The program's product version ("0.1.0") and file version ("0.1.0.1").
std::string ProductVersion();
std::string FileVersion();

// "Version <product> (Build <b>)", where <b> is the text after the third
// "." of `file_version` (empty when there is none).
std::string VersionLine(const std::string& product_version, const std::string& file_version);

// "About QV RuraDodud": "QV RuraDodud", the part number "XXXX-XXXX" and the
// version line, with an OK button.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace qv

#endif  // QV_APP_ABOUT_BOX_H_
