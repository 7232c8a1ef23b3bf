#pragma once
// The report's way to the server: the XML compressed with zlib, posted whole
// (with a Content-Length: the server answers a chunked body with 500) to the
// server's /ocsinventory address over HTTP or HTTPS (the certificate checked
// against the system's authorities, or the ones given), and the server's
// answer made into an exit status and one line a person can act on.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brv::send {

// The exit statuses of `brvparts send`.
enum Exit : int {
  kSent = 0,          // the server took the report
  kSentPartly = 1,    // it took it, but some facts could not be read (told on standard error)
  kUsage = 2,         // a usage error, a file that cannot be read, an address that is not http(s)
  kUnreachable = 3,   // no answer: the name does not resolve, the connection is refused or times out
  kUntrusted = 4,     // the connection is not secure: the certificate is not trusted or TLS fails
  kRefused = 5,       // the server refused the report (4xx, or a reply other than the ones that mean stored)
  kServerFailed = 6,  // the server failed (5xx), answered with something that is no answer to a report,
                      // or took the report and closed without an answer
  kNoState = 7,       // the device id cannot be kept (the state folder cannot be made or read)
};

// The address the report goes to: the server's address as given
// ("http://host", "https://host:8443/", "http://host/ocsinventory") with
// /ocsinventory as its path unless it ends so already. Throws
// std::invalid_argument for anything but an http(s) address without blanks,
// control characters, query or fragment, of at most 2,000 characters. The
// scheme is taken in any case and written in lower case.
std::string InventoryUrl(std::string_view given);

// An address as messages show it: the password of its user information
// replaced ("http://admin:***@host/"), escaped and cut short.
std::string ShownUrl(std::string_view url);

std::string Compress(std::string_view data);
// The whole inflated text, or nothing when it is not zlib data or passes `limit` bytes.
std::optional<std::string> Inflate(std::string_view data, size_t limit);

struct PostOptions {
  std::string url;  // as made by InventoryUrl
  std::string userAgent;
  std::string caBundle;  // certificate authorities (PEM) to trust instead of the system's; "" for the system's
  long timeoutSeconds = 120;
};

struct PostResult {
  Exit exit = kServerFailed;
  long httpStatus = 0;   // 0 when there was no answer
  std::string response;  // the server's RESPONSE when it took the report (one of kStoredReplies)
  std::string message;   // one line for a person, escaped: what happened, with the server's words
};

// The replies that say the server stored the report; any other is a refusal.
inline constexpr std::string_view kStoredReplies[] = {"ACCOUNT_UPDATE", "NO_ACCOUNT_UPDATE"};

// Posts a compressed report. The server's answer is read up to 1 MiB.
PostResult PostReport(const PostOptions& options, const std::string& compressed);

// The server's words in an answer: its RESPONSE element, else the text of an
// (HTML) page without its markup, blanks run together, escaped and cut short.
std::string ServerWords(std::string_view body);

}  // namespace brv::send
