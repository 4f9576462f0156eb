#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tessel/async/task.h"
#include "tessel/utils/object_ref.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GInputStream GInputStream;

// The two address schemes the transcript page loads from: its bundled files, and the
// images it has been handed.
namespace quorix::view::transcript_schemes {

// The bundled page, its styles, fonts and icons under "quorix-res:///"; the page's scripts
// are not served, the app runs them in the page's script world.
inline constexpr const char* resourceScheme = "quorix-res";
inline constexpr const char* pageUri = "quorix-res:///transcript.html";
// The bytes of the bundled file `name`, such as "transcript.js".
std::string bundledText(const std::string& name);
void registerResourceScheme(WebKitWebContext* context);

// Images by token: the page can load an image only under a token the app gave out.
inline constexpr const char* imageScheme = "quorix-img";
class ImageSources {
 public:
  // The page's address for `source`; the same source keeps its address.
  std::string urlFor(const std::string& source);
  std::optional<std::string> sourceOf(const std::string& url) const;
  // Why the image at `url` failed to load, once it has.
  std::optional<std::string> failureOf(const std::string& url) const;
  void setFailure(const std::string& url, std::string message);
  // Whether the image at `source` has been served to the page.
  bool served(const std::string& source) const { return served_.contains(source); }
  void setServed(const std::string& source) { served_.insert(source); }
  // Sources the rule refuses fail without a request; without a rule every source is fetched.
  using FetchRule = std::function<bool(const std::string& source)>;
  void setFetchRule(FetchRule mayFetch) { mayFetch_ = std::move(mayFetch); }
  bool mayFetch(const std::string& source) const { return !mayFetch_ || mayFetch_(source); }

 private:
  std::map<std::string, std::string> tokenBySource_;
  std::map<std::string, std::string> sourceByToken_;
  std::map<std::string, std::string> failureByUrl_;
  std::set<std::string> served_;
  FetchRule mayFetch_;
};
// Serves `sources` to the pages of `context` for as long as the context lives.
void registerImageScheme(WebKitWebContext* context, std::shared_ptr<ImageSources> sources);

// The bytes of an image: a local file, or an http(s) address fetched with the app's client.
tessel::Task<tessel::ObjectRef<GInputStream>> openImageSource(std::string source);

}  // namespace quorix::view::transcript_schemes
