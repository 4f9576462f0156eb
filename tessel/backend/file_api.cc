/*
 * Uploads local files to the account service as one multipart POST and deletes them by name with a
 * JSON DELETE, converting between local paths, stored names and service addresses. upload names
 * each path with urlToName and builds the body on a worker thread, because that reads every file.
 * It then turns the names the service lists back into addresses with nameToUrl. Both calls send
 * the token headers and expect requireRespData to yield a list of texts.
 */
#include "tessel/backend/file_api.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "tessel/async/worker.h"
#include "tessel/backend/resp_data.h"
#include "tessel/backend/user_api.h"
#include "tessel/error/error.h"
#include "tessel/json/json.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/utils/strings.h"

namespace tessel::backend {
namespace {

using store::List;
using store::Map;
using store::Value;

std::string fileUrl() { return UserApi::baseUrl() + "/file"; }

// Escapes every character outside the unreserved set, so a name holding "&" or "=" cannot split
// the query.
std::string escapeQueryValue(const std::string& value) {
  gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, false);
  std::string text(escaped);
  g_free(escaped);
  return text;
}

struct FormPart {
  std::string name;
  std::string path;
};

// Quotes and line breaks would end the header; the name stays readable otherwise.
std::string headerSafe(std::string text) {
  for (char& c : text) {
    if (c == '"' || c == '\r' || c == '\n') c = '_';
  }
  return text;
}

// Writes one part per file, with the field and file both named after the cleaned name, and ends
// with the closing boundary; each file is read whole into memory.
std::string multipartBody(const std::vector<FormPart>& parts, const std::string& boundary) {
  std::string body;
  for (const FormPart& part : parts) {
    const std::string name = headerSafe(part.name);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += readFileBytes(part.path);
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

// A single element that is not text fails the whole reply, and the message quotes the list as
// JSON.
std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> result;
  for (const Value& item : list.as<List>()) {
    if (!item.is<std::string>()) throw Error("Invalid resp: " + json::write(list));
    result.push_back(item.as<std::string>());
  }
  return result;
}

}  // namespace

// A path starting with "/" gives its last segment, so "/tmp/a.jpg" gives "a.jpg"; a service
// address with no query or no parsable "name" comes back whole.
std::string FileApi::urlToName(const std::string& text) {
  if (text.starts_with("/")) return text.substr(text.rfind('/') + 1);
  if (text.starts_with(fileUrl())) {
    const size_t query = text.find('?');
    if (query == std::string::npos) return text;
    GHashTable* params =
        g_uri_parse_params(text.c_str() + query + 1, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (!params) return text;
    const auto* name = static_cast<const char*>(g_hash_table_lookup(params, "name"));
    std::string result = name ? name : text;
    g_hash_table_unref(params);
    return result;
  }
  return text;
}

std::string FileApi::nameToUrl(const std::string& name) {
  // Without a signed-in user the dir field is the text "null"; name "a b" and user id "u1" give
  // the file address followed by ?name=a%20b&dir=u1.
  const auto& user = UserApi::user().value();
  return fileUrl() + "?name=" + escapeQueryValue(name) +
         "&dir=" + (user ? escapeQueryValue(user->id) : "null");
}

Task<std::vector<std::string>> FileApi::upload(std::vector<std::string> paths) {
  std::vector<FormPart> parts;
  for (const std::string& path : paths) {
    FormPart part{urlToName(path), path};
    // Paths with the same last segment would collide on the service, so the later path replaces
    // the earlier one in the earlier one's position.
    auto same = std::find_if(parts.begin(), parts.end(),
                             [&](const FormPart& p) { return p.name == part.name; });
    if (same != parts.end()) {
      *same = std::move(part);
    } else {
      parts.push_back(std::move(part));
    }
  }
  gchar* uuid = g_uuid_string_random();
  const std::string boundary = std::string("quorix-") + uuid;
  g_free(uuid);
  // The worker gets copies of its inputs, as onWorker requires, and never touches this frame's
  // locals.
  auto build = [parts, boundary] { return multipartBody(parts, boundary); };
  std::string body = co_await onWorker(std::move(build));
  http::Headers headers = UserApi::authHeaders();
  headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  const http::Response response = co_await http::myDio().send(
      {.method = "POST", .url = fileUrl(), .headers = std::move(headers), .body = std::move(body)});
  std::vector<std::string> urls;
  for (const std::string& name : texts(requireRespData(response, Value::Kind::list))) {
    urls.push_back(nameToUrl(name));
  }
  co_return urls;
}

Task<void> FileApi::delete_(std::vector<std::string> addresses) {
  List names;
  for (const std::string& address : addresses) names.emplace_back(urlToName(address));
  http::Headers headers = UserApi::authHeaders();
  headers.emplace_back("Content-Type", "application/json");
  const http::Response response =
      co_await http::myDio().send({.method = "DELETE",
                                   .url = fileUrl(),
                                   .headers = std::move(headers),
                                   .body = json::write(Value(Map{{"names", Value(names)}}))});
  const std::vector<std::string> deleted = texts(requireRespData(response, Value::Kind::list));
  std::vector<std::string> missing;
  for (const Value& name : names) {
    const std::string& text = name.as<std::string>();
    // Each requested name absent from the reply is reported once, in request order; names [a, b,
    // a] with reply [a] fail with "{b}".
    if (std::find(deleted.begin(), deleted.end(), text) == deleted.end() &&
        std::find(missing.begin(), missing.end(), text) == missing.end()) {
      missing.push_back(text);
    }
  }
  if (!missing.empty()) throw Error("Failed to delete: {" + join(missing, ", ") + "}");
}

}  // namespace tessel::backend
