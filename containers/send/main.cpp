// brvparts-send: reports the inventory to an inventory server. `brvparts send`
// hands over to it, so that the terminal program carries no HTTP client.
//
// The report is the server's agents' INVENTORY request, sent alone. The
// agents' first step, PROLOG, asks the server whether it wants an inventory
// now and which options it has for the agent; the server answers it only to
// the User-Agents of its own agents, and this program would have to pass for
// one of them. It does not: it names itself ("brvparts/VERSION"), which the
// INVENTORY step accepts, and when to report is the systemd timer's business.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "common/Excerpt.h"
#include "containers/common/GuardedMain.h"
#include "containers/common/InventoryJson.h"
#include "containers/common/Session.h"
#include "containers/common/SourceChoice.h"
#include "containers/send/BoundedFile.h"
#include "containers/send/DeviceId.h"
#include "containers/send/OcsXml.h"
#include "containers/send/Transport.h"

namespace {

std::string ThisHostName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
  using namespace brv::send;
  CLI::App app{
      "Reports this machine's inventory (or a captured one) to an inventory server speaking the OCS Inventory NG "
      "protocol (run as: brvparts send URL)."};
  app.set_version_flag("--version", "brvparts-send " BRV_VERSION);
  app.footer(
      "Exit status: 0 sent; 1 sent, but some facts could not be read; 2 usage error or unreadable snapshot; "
      "3 the server cannot be reached; 4 no secure connection (certificate not trusted, TLS failed); "
      "5 the server refused the report (4xx, or a reply other than ACCOUNT_UPDATE or NO_ACCOUNT_UPDATE); "
      "6 the server failed (5xx), gave no reply to a report, or took it and gave no answer; "
      "7 the device id cannot be kept. A password in URL (http://USER:PASSWORD@HOST/) is shown as ***.");
  std::string url, snapshot, sysroot, stateDir, caFile;
  bool xml = false;
  long timeout = 120;
  if (const char* env = std::getenv("BRVPARTS_SYSROOT")) sysroot = env;
  app.add_option("url", url, "The server's address: http(s)://HOST[:PORT][/PATH]; the report goes to its /ocsinventory")
      ->type_name("URL");
  app.add_option("--snapshot", snapshot, "Report a captured inventory (JSON snapshot) instead of this machine")
      ->type_name("FILE");
  app.add_option("--sysroot", sysroot, "Read the live machine's files below DIR instead of /")->type_name("DIR");
  app.add_flag("--xml", xml,
               "Print the report (XML) on standard output and send nothing; it holds serial numbers and addresses");
  app.add_option("--state-dir", stateDir,
                 "Keep the device id in DIR (default /var/lib/brvparts for root, else $XDG_STATE_HOME/brvparts)")
      ->type_name("DIR");
  app.add_option("--cacert", caFile, "Trust the certificate authorities in FILE (PEM) instead of the system's")
      ->type_name("FILE");
  app.add_option("--timeout", timeout, "Give up after this many seconds")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  try {
    app.parse(argc, argv);
    if (!snapshot.empty() && !sysroot.empty())
      throw CLI::ValidationError("--snapshot and --sysroot exclude each other");
    if (url.empty() && !xml) throw CLI::ValidationError("the server's address is missing: brvparts send URL");
    if (!url.empty() && xml) throw CLI::ValidationError("--xml sends nothing: give no address with it");
    if (!url.empty()) {
      try {
        url = InventoryUrl(url);
      } catch (const std::invalid_argument& e) {
        throw CLI::ValidationError(ShownUrl(url) + ": " + e.what());
      }
    }
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "brvparts: " << e.what() << "\n";
    return kUsage;
  }

  // The server is shared: the report is in English whatever this user's language.
  setenv("LC_ALL", "C.UTF-8", 1);
  if (!brv::ChooseClassSource(snapshot, sysroot, std::cerr)) return kUsage;
  brv::Session session;
  brv::InventoryValues values;
  const std::optional<nlohmann::ordered_json> inventory =
      brv::InventoryDocument(session, std::nullopt, std::nullopt, nullptr, nullptr, &values, true);
  if (!inventory) return kUsage;
  const Identity identity = ReadIdentity(*brv::CurrentClassSource());
  // The authorities are read before anything is sent, within their bound.
  std::string caBundle;
  if (!caFile.empty()) {
    try {
      caBundle = ReadBoundedFile(caFile, 4u << 20, "the certificate authorities (--cacert)");
    } catch (const FileError& e) {
      std::cerr << "brvparts: " << e.what() << "\n";
      return kUsage;
    }
  }

  // The machine's name: its own; for a snapshot without one, the file's name.
  std::string host;
  if (const auto found = identity.find("Name"); found != identity.end()) host = found->second;
  if (host.empty()) host = snapshot.empty() ? ThisHostName() : std::filesystem::path(snapshot).stem().string();
  // This machine keeps its id in one file; another machine (a snapshot, a
  // captured tree) by what tells it from every other machine.
  const bool thisMachine = snapshot.empty() && sysroot.empty();
  std::string idFile = "device-id";
  if (!thisMachine) {
    const std::optional<std::string> key = MachineKey(identity, inventory->at("categories"), host);
    // Without a key the id is new each time, kept under a name of its own so
    // that no later machine is given it.
    idFile = key ? SnapshotIdFile(*key)
                 : "snapshots/unidentified-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(getpid());
    if (!key) {
      std::cerr << "brvparts: " << brv::Excerpt(snapshot.empty() ? sysroot : snapshot, 200)
                << ": nothing tells this machine from another (no system UUID or serial number, no network "
                   "adapter's address, no disk's serial number): it is sent as a new machine, under a new id\n";
    }
  }
  std::string deviceId;
  try {
    if (stateDir.empty()) {
      const auto folder = DefaultStateFolder();
      if (!folder) throw DeviceIdError("no state folder: set XDG_STATE_HOME or HOME, or give --state-dir");
      stateDir = *folder;
    }
    deviceId = KeptDeviceId(stateDir, idFile, host, std::time(nullptr), !xml);
  } catch (const DeviceIdError& e) {
    std::cerr << "brvparts: " << e.what() << "\n";
    return kNoState;
  }

  const std::string document = OcsInventoryXml({inventory->at("categories"), identity, host, deviceId, &values});
  if (xml) {
    std::cout << document << std::flush;
    return session.failed() ? kSentPartly : kSent;
  }
  const std::string compressed = Compress(document);
  const PostResult result = PostReport({url, "brvparts/" BRV_VERSION, caBundle, timeout}, compressed);
  if (result.exit != kSent) {
    std::cerr << "brvparts: " << result.message << "\n";
    return result.exit;
  }
  std::cout << "brvparts: sent the inventory of " << brv::Excerpt(host, 64) << " as " << deviceId << " to "
            << ShownUrl(url) << " (" << document.size() << " bytes, " << compressed.size()
            << " compressed): " << result.response << "\n";
  return session.failed() ? kSentPartly : kSent;
}

}  // namespace

int main(int argc, char** argv) {
  return brv::GuardedMain([&] { return Run(argc, argv); });
}
