#include "run_fixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace norvel::test {

RunFixture::RunFixture()
    : prefix(temp.path() / "prefix"),
      package(temp.path() / "package"),
      drives(prefix),
      files(drives),
      commands(files, launcher, prefix),
      services{files,
               messages,
               commands,
               events,
               log,
               prefix,
               temp.path() / "xdg" / "autostart",
               package.string()} {
  drives.ensureLayout();
  fs::create_directories(package / "客户机");
  fs::create_directories(package / "服务器");
}

void RunFixture::addClientDatabase() {
  std::string sql = readFile(sourceFolder() / "demo" / "sql" / "unitlib.sql");
  fs::path database = clientPackage() / "date" / "unitlib.mdb";
  fs::create_directories(database.parent_path());
  sqlite3* db = nullptr;
  bool made = sqlite3_open(database.c_str(), &db) == SQLITE_OK && !sql.empty() &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!made) throw std::runtime_error("cannot make " + database.string());
}

fs::path RunFixture::clientPackage() const {
  return package / "客户机";
}
fs::path RunFixture::serverPackage() const {
  return package / "服务器";
}

void RunFixture::fillValidSettings() {
  form.setText(TextBox::Text2, "Office");
  form.setText(TextBox::Text4, "192.168.1.10");
  form.setText(TextBox::Text6, "Wang");
  form.setText(TextBox::Text7, "s3cret-Pa55");
  form.setText(TextBox::Text8, "192.168.1.10");
}

void RunFixture::chooseServer() {
  form.select(OptionButton::Option1);
  form.setVisible(Group::Frame1, true);
  form.setVisible(Group::Frame3, false);
  window.InstallKind = kKindServer;
}

std::string RunFixture::logText() const {
  std::string text;
  for (const auto& line : log.lines()) text += line + "\n";
  return text;
}

}  // namespace norvel::test
