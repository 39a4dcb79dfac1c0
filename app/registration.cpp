/*
 * Builds the paths and texts of the D-Bus service file and the desktop entry for the program, and
 * writes or removes both under the user's data folder. Registration writes the service file first
 * and stops at the first failure, so a failed desktop entry leaves the service file in place and
 * listed. Unregistration likewise stops at the first removal error.
 */
#include "app/registration.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "text/family_programs.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServiceName = kOwnBusName.data();

// The program file as one Exec word: quoted, with the characters that the
// desktop entry and service file formats reserve escaped, when it needs it.
std::string ExecWord(const std::string& program) {
  if (program.find_first_of(" \t\"'\\$`") == std::string::npos) return program;
  std::string word = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') word += '\\';
    word += c;
  }
  return word + "\"";
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
  std::error_code ec;
  // A folder that cannot be made is not reported here; the open then fails and the stream state
  // reports it.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the check also catches errors in flushing the text, not just in opening.
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

std::string XdgDataHome(const std::string& xdg_data_home, const std::string& home) {
  // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
  if (!xdg_data_home.empty() && xdg_data_home[0] == '/') return xdg_data_home;
  // With no HOME and no absolute XDG_DATA_HOME the folder is empty, which both register and
  // unregister refuse.
  if (home.empty()) return std::string();
  return home + "/.local/share";
}

std::string ServiceFilePath(const std::string& data_home) {
  return data_home + "/dbus-1/services/" + kServiceName + ".service";
}

std::string DesktopEntryPath(const std::string& data_home) {
  return data_home + "/applications/" + kServiceName + ".desktop";
}

std::string ServiceFileText(const std::string& program) {
  return std::string("[D-BUS Service]\nName=") + kServiceName + "\nExec=" + ExecWord(program) +
         "\n";
}

std::string DesktopEntryText(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=QV RuraDodud\n"
         "Comment=Data storage server of the Quvanet data-acquisition family\n"
         "Exec=" +
         ExecWord(program) +
         "\n"
         "Terminal=false\n"
         "Categories=Science;Utility;\n"
         "StartupWMClass=qvruradodud\n";
}

bool RegisterServer(const std::string& data_home, const std::string& program,
                    std::vector<std::string>& written, std::string& error) {
  if (data_home.empty()) {
    error = "no user data folder (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  const std::string service = ServiceFilePath(data_home);
  if (!WriteFile(service, ServiceFileText(program), error)) return false;
  written.push_back(service);
  const std::string desktop = DesktopEntryPath(data_home);
  if (!WriteFile(desktop, DesktopEntryText(program), error)) return false;
  written.push_back(desktop);
  return true;
}

bool UnregisterServer(const std::string& data_home, std::vector<std::string>& removed,
                      std::string& error) {
  if (data_home.empty()) {
    error = "no user data folder (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  for (const std::string& path : {ServiceFilePath(data_home), DesktopEntryPath(data_home)}) {
    std::error_code ec;
    // remove returns false without an error code when the file is absent, which counts as done.
    if (fs::remove(path, ec)) {
      removed.push_back(path);
    } else if (ec) {
      error = "cannot remove " + path + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace qv
