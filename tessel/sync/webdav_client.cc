/*
 * Talks WebDAV over the http client. urlOf turns slash-separated paths into escaped URLs under
 * baseUrl_, send attaches the credentials and lets only reads follow redirects, and each operation
 * checks the answer's status and throws WebdavError otherwise. ping may move baseUrl_ to where the
 * server redirected on the same origin. Uploads create each parent folder with MKCOL before the
 * PUT; downloads stream the body into a PartialFile and commit it once complete.
 */
#include "tessel/sync/webdav_client.h"

#include <gio/gio.h>

#include "tessel/error/error.h"
#include "tessel/http/display_url.h"
#include "tessel/sync/multistatus.h"
#include "tessel/utils/partial_file.h"

namespace tessel::sync {
namespace {

// Asks only for the resource type, the one property parseMultistatus reads.
constexpr const char* propfindBody =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    R"(<d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/></d:prop></d:propfind>)";

// Escapes a single segment, slashes included; with UTF-8 not allowed through, non-ASCII bytes are
// percent-encoded too.
std::string escapeSegment(std::string_view segment) {
  const std::string text(segment);
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result(escaped);
  g_free(escaped);
  return result;
}

bool isRedirect(int status) { return status >= 300 && status < 400; }

std::string errorText(const std::string& method, const std::string& url, int status,
                      const std::string& reason) {
  std::string message = "WebDAV " + method + " " + url + " answered " + std::to_string(status);
  if (!reason.empty()) message += " " + reason;
  // Following a redirect would turn an upload into a GET; the address should be corrected.
  if (isRedirect(status)) message += " (redirects are not followed here)";
  return message;
}

// Works for both a full response and a response stream; the error names the URL the answer came
// from.
template <class Answer>
void expectStatus(const Answer& response, const std::string& method,
                  std::initializer_list<int> accepted) {
  for (const int status : accepted) {
    if (response.status == status) return;
  }
  throw WebdavError(method, response.url, response.status, response.reason);
}

}  // namespace

WebdavError::WebdavError(const std::string& method, const std::string& url, int status,
                         const std::string& reason)
    : Error(errorText(method, http::displayUrl(url), status, reason)),
      status_(status),
      url_(http::displayUrl(url)) {}

WebdavClient::WebdavClient(std::string baseUrl, std::string user, std::string password)
    : baseUrl_(std::move(baseUrl)), credentials_{std::move(user), std::move(password)} {}

std::string WebdavClient::urlOf(std::string_view path) const {
  std::string url = baseUrl_;
  while (url.ends_with('/')) url.pop_back();
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) url += "/" + escapeSegment(path.substr(start, end - start));
    start = end + 1;
  }
  if (path.empty() || path.ends_with('/')) url += '/';
  return url;
}

Task<http::Response> WebdavClient::send(http::Request request) {
  // Only reads follow redirects: libsoup-style redirect handling would turn a PUT or MKCOL
  // into a GET and report success.
  request.followRedirects =
      request.method == "GET" || request.method == "OPTIONS" || request.method == "PROPFIND";
  request.credentials = credentials_;
  co_return co_await http_.send(std::move(request));
}

Task<http::Response> WebdavClient::propfind(std::string url, std::string depth) {
  co_return co_await send(
      {.method = "PROPFIND",
       .url = std::move(url),
       .headers = {{"Depth", std::move(depth)}, {"Content-Type", "application/xml; charset=utf-8"}},
       .body = propfindBody});
}

Task<std::vector<DavResource>> WebdavClient::listing(std::string url, std::string depth) {
  const http::Response response = co_await propfind(url, std::move(depth));
  expectStatus(response, "PROPFIND", {207});
  co_return parseMultistatus(response.body);
}

// A depth-0 listing of the URL itself; any status but 207, or no entry with the same decoded path,
// counts as not a folder.
Task<bool> WebdavClient::isFolder(std::string url) {
  const http::Response response = co_await propfind(url, "0");
  if (response.status != 207) co_return false;
  const std::string path = hrefPath(url);
  for (const DavResource& resource : parseMultistatus(response.body)) {
    if (resource.path == path) co_return resource.isFolder;
  }
  co_return false;
}

// On the same origin the answered URL, without query or fragment, becomes the new base, so later
// URLs go straight there.
void WebdavClient::followBaseRedirect(const std::string& asked, const std::string& answered) {
  if (answered == asked) return;
  if (http::originOf(answered) != http::originOf(asked)) {
    throw Error("WebDAV " + http::displayUrl(asked) + " redirects to another server, " +
                http::displayUrl(answered) + " (redirects are not followed here)");
  }
  baseUrl_ = answered.substr(0, answered.find_first_of("?#"));
}

Task<void> WebdavClient::ping() {
  const std::string url = urlOf("/");
  const http::Response options = co_await send({.method = "OPTIONS", .url = url});
  // The redirect is checked before the status, so a move to another server is reported as such,
  // and the listing below uses the new base.
  followBaseRedirect(url, options.url);
  expectStatus(options, "OPTIONS", {200});
  // Many servers answer OPTIONS without asking for a login, so the login is checked apart.
  co_await listing(urlOf("/"), "0");
}

// The folder's own entry is recognized by its decoded path and left out; since hrefPath drops
// trailing slashes, the last segment names folders and files alike.
Task<std::vector<WebdavEntry>> WebdavClient::readDir(std::string path) {
  const std::string url = urlOf(path.ends_with('/') ? path : path + "/");
  const http::Response response = co_await propfind(url, "1");
  if (response.status == 404) co_return std::vector<WebdavEntry>{};
  expectStatus(response, "PROPFIND", {207});
  const std::string self = hrefPath(url);
  std::vector<WebdavEntry> entries;
  for (DavResource& resource : parseMultistatus(response.body)) {
    if (resource.path == self) continue;
    std::string name = resource.path.substr(resource.path.rfind('/') + 1);
    entries.push_back({std::move(name), resource.isFolder});
  }
  co_return entries;
}

// Each prefix ending in a slash is created in order, the part after the last slash never:
// quorix/chats/x.bak issues MKCOL for quorix/ and then quorix/chats/.
Task<void> WebdavClient::mkdirAll(std::string path) {
  for (size_t end = path.find('/'); end != std::string::npos; end = path.find('/', end + 1)) {
    if (end == 0) continue;
    const std::string url = urlOf(path.substr(0, end + 1));
    const http::Response response = co_await send({.method = "MKCOL", .url = url});
    // 405: the folder exists already.
    if (response.status == 200 || response.status == 201 || response.status == 405) continue;
    // Some servers answer 403, 409 or 500 for a folder that exists.
    const bool mayExist =
        response.status == 403 || response.status == 409 || response.status >= 500;
    if (mayExist && co_await isFolder(url)) continue;
    throw WebdavError("MKCOL", response.url, response.status, response.reason);
  }
}

Task<void> WebdavClient::upload(std::string localPath, std::string remotePath) {
  co_await mkdirAll(remotePath);
  const http::Response response =
      co_await send({.method = "PUT",
                     .url = urlOf(remotePath),
                     .headers = {{"Content-Type", "application/octet-stream"}},
                     .bodyFile = std::move(localPath)});
  expectStatus(response, "PUT", {200, 201, 204});
}

Task<void> WebdavClient::download(std::string remotePath, std::string localPath) {
  const std::string url = urlOf(remotePath);
  // Goes through http_.open rather than send, streaming the body instead of holding it whole.
  http::ResponseStream response = co_await http_.open({.url = url, .credentials = credentials_});
  expectStatus(response, "GET", {200});
  PartialFile file(localPath);
  while (std::optional<std::string> piece = co_await response.read())
    co_await file.write(std::move(*piece));
  // Reached only once every piece has been written; an exception before it skips the commit.
  co_await file.commit();
}

}  // namespace tessel::sync
