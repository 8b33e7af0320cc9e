// The client's localisation, as start-up runs it: the locale matched to the save or the
// device language and the built-in loading texts read (with the remote configuration's
// values over them) right after the save and the account are open, then the current
// locale's main table once the resources manager is core's text loader. What it found is
// printed. Main thread.
#pragma once

#include <ostream>

namespace app {

class LocaleSession {
 public:
  // MatchLanguage and LoadBakLocale; prints the locale and the loading text. A fallback
  // table that cannot be read is printed and leaves the loading texts to their keys.
  // REQUIRES: the save registered (SaveSession::Open) and the account open.
  void Start(std::ostream& out);
  // InitConfigs; prints a text whose reference to another key is expanded and whose "%s"
  // is filled. A main table that cannot be read is printed.
  // REQUIRES: Start ran, and core's text loader is the one start-up installs
  // (BundleSession::Run).
  void LoadMainTable(std::ostream& out);
};

}  // namespace app
