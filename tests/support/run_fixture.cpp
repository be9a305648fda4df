/*
 * Sets up RunFixture. Its members are built in declaration order, so temp exists before prefix and
 * package are derived from it. messages and events exist before environment and form take them.
 * The constructor then hands the launcher and log to the environment, lays out the drive prefix
 * and makes the two empty package folders, which the database helpers can fill with demo
 * databases.
 */
#include "run_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "install/startup.h"
#include "sql_fixture.h"

namespace fs = std::filesystem;

namespace norvel::test {

RunFixture::RunFixture()
    : prefix(temp.path() / "prefix"),
      package(temp.path() / "package"),
      environment(standInSurroundings(prefix, temp.path() / "xdg" / "autostart", package.string()),
                  events),
      form(messages) {
  environment.useLauncher(launcher);
  environment.useLog(log);
  DriveMap(prefix).ensureLayout();
  // Both package folders exist from the start, even when a test adds no database.
  fs::create_directories(package / "客户机");
  fs::create_directories(package / "服务器");
}

void RunFixture::addClientDatabase() {
  // makeDemoDatabase creates the date folder, and the database is written as SQLite from the demo
  // script.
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
  form.setText(SettingBox::ServerCardAddress, "192.168.1.10");
  form.setText(SettingBox::AdministratorName, "Wang");
  form.setText(SettingBox::Password, "s3cret-Pa55");
  form.setText(SettingBox::ClientServerAddress, "192.168.1.10");
}

void RunFixture::chooseServer() {
  chooseKind(form, window, InstallationKind::Server);
}

std::string RunFixture::logText() const {
  std::string text;
  // Every line ends in a line feed, the last one too; an empty log gives "".
  for (const auto& line : log.lines()) text += line + "\n";
  return text;
}

}  // namespace norvel::test
