// The stations and sensors of a qvsetup setup file (docs/setup-file.md) and
// their rows in QV_SITES and QV_SITESENSORS, for the qvdb tool.
#ifndef QV_TOOLS_SETUP_SITES_H_
#define QV_TOOLS_SETUP_SITES_H_

#include <string>
#include <string_view>
#include <vector>

#include "storage/db/db_connection.h"

namespace qv {

struct TSetupSite {
  std::string Station;  // upper case
  bool Enabled = true;  // "Enabled" is YES, or not given
};

struct TSetupSensor {
  std::string Station;  // upper case
  std::string Sensor;   // upper case
  bool Enabled = true;  // "Enable" a true word and "Enabled" YES, where given
  bool IsText = false;  // "IsText" a true word
  int RightDigits = 2;  // "RightDigits"
};

// Stations and sensors in order of first mention; a sensor's station is
// listed even without a section of its own.
struct TSetupSites {
  std::vector<TSetupSite> Stations;
  std::vector<TSetupSensor> Sensors;
};

// Reads the "[Station STN]" and "[Sensor STN:SEN]" sections and the
// "STATION:STN,..." and "Sensor:STN:SEN,..." keys of "[Values]". Other
// sections are skipped. False with "origin:line: what" for a line that is
// neither a section, a comment nor "Name = Value", or a RightDigits that is
// not a number.
bool ReadSetupSites(std::string_view text, std::string_view origin, TSetupSites& sites,
                    std::string& error);

// Inserts each station and sensor, or updates the columns it sets when the
// row exists (ENABLED; for sensors also RIGHT_DIGIT, IS_TEXT, DATA_TABLE).
// Counts the rows inserted and updated; stops at the first other error.
bool WriteSetupSites(IDbConnection& db, const TSetupSites& sites, int& inserted, int& updated,
                     std::string& error);

}  // namespace qv

#endif  // QV_TOOLS_SETUP_SITES_H_
