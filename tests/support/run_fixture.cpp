#include "run_fixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

#include "install/startup.h"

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

namespace {

void makeDemoDatabase(const fs::path& database, const char* sqlFile) {
  std::string sql = readFile(sourceFolder() / "demo" / "sql" / sqlFile);
  fs::create_directories(database.parent_path());
  sqlite3* db = nullptr;
  bool made = sqlite3_open(database.c_str(), &db) == SQLITE_OK && !sql.empty() &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!made) throw std::runtime_error("cannot make " + database.string());
}

}  // namespace

void RunFixture::addClientDatabase() {
  makeDemoDatabase(clientPackage() / "date" / "unitlib.mdb", "unitlib.sql");
}

void RunFixture::addServerDatabase() {
  makeDemoDatabase(serverPackage() / "date" / "serverfile.mdb", "serverfile.sql");
}

fs::path RunFixture::clientPackage() const {
  return package / "客户机";
}
fs::path RunFixture::serverPackage() const {
  return package / "服务器";
}

void RunFixture::fillValidSettings() {
  form.setText(SettingBox::Organisation, "Office");
  form.setText(SettingBox::ServerAddress, "192.168.1.10");
  form.setText(SettingBox::AdministratorName, "Wang");
  form.setText(SettingBox::Password, "s3cret-Pa55");
  form.setText(SettingBox::ServerIp, "192.168.1.10");
}

void RunFixture::chooseServer() {
  chooseKind(form, window, InstallationKind::Server);
}

std::string RunFixture::logText() const {
  std::string text;
  for (const auto& line : log.lines()) text += line + "\n";
  return text;
}

}  // namespace norvel::test
