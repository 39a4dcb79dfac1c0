// Registration of the program with the desktop (/REGSERVER, /UNREGSERVER):
// a D-Bus service file, so that a client calling net.quvanet.QVRuraDodud
// starts the program, and a desktop entry, under the user's XDG data folder.
#ifndef QV_APP_REGISTRATION_H_
#define QV_APP_REGISTRATION_H_

#include <string>
#include <vector>

namespace qv {

// The user's data folder: $XDG_DATA_HOME, else $HOME/.local/share. The two
// values are those of the variables (empty when unset); empty when neither
// gives a folder.
std::string XdgDataHome(const std::string& xdg_data_home, const std::string& home);

// The files registration writes, under `data_home`.
std::string ServiceFilePath(const std::string& data_home);
std::string DesktopEntryPath(const std::string& data_home);

// The contents of the two files for the program file `program`.
std::string ServiceFileText(const std::string& program);
std::string DesktopEntryText(const std::string& program);

// Writes both files (creating their folders) for `program`. `written` gets
// the paths written. False and `error` when a file cannot be written.
bool RegisterServer(const std::string& data_home, const std::string& program,
                    std::vector<std::string>& written, std::string& error);

// Removes both files; a file that is not there is not an error. `removed`
// gets the paths removed. False and `error` when one cannot be removed.
bool UnregisterServer(const std::string& data_home, std::vector<std::string>& removed,
                      std::string& error);

}  // namespace qv

#endif  // QV_APP_REGISTRATION_H_
