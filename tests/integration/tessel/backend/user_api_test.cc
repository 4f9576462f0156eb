/*
 * Tests the account service client against a loopback server mounted at /svc. It covers reading
 * the response envelope, fetching and publishing the user, keeping the token in a secure store,
 * limiting the token to the service's own addresses, sign-in through deep-link callbacks, and file
 * names, uploads and deletion. UserApiTest replaces the global base URL, token store and URL
 * opener in SetUp and restores them in TearDown. The /svc/auth/user route records method and
 * Authorization in `seen` and answers with userBody. The /svc/file route keeps the request body
 * and content type and answers with fileBody, so tests set these bodies before they call.
 */
#include "tessel/backend/user_api.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_ports.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tessel/app_link/deep_links.h"
#include "tessel/async/run_until.h"
#include "tessel/backend/file_api.h"
#include "tessel/backend/resp_data.h"
#include "tessel/json/json.h"
#include "tessel/log/logger.h"
#include "tessel/platform/ports.h"
#include "tessel/store/pref_store.h"
#include "tessel/store/secure_store.h"

namespace tessel::backend {
namespace {

using store::Value;
using testing::LoopbackServer;

// Returns the text of the error getRespData throws for the body, or an empty string when the body
// is accepted.
std::string failureOf(const std::string& body) {
  try {
    getRespData(json::parse(body), Value::Kind::map);
  } catch (const Error& error) {
    return error.what();
  }
  return "";
}

TEST(RespDataTest, EnvelopeFailures) {
  struct Case {
    std::string body;
    std::string failure;
  } cases[] = {
      {R"({"code":401,"msg":"expired"})", "Error: 401, expired"},
      {R"({"code":5})", "Error: 5, Unknown error"},
      {R"([1,2])", "Invalid response: List, [1,2]"},
      {R"({"code":0,"data":[1]})", "Invalid data type: [1]"},
      {R"({"code":0,"data":{"id":"u1"}})", ""},
      {R"({"data":null})", ""},
  };
  // A nonzero code gives "Error: code, msg", using "Unknown error" when msg is missing. A
  // non-object body or data of the wrong kind also fails, while code 0, or a missing code with
  // null data, passes.
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.body), c.failure) << c.body;
  // With no data field at all, the result is empty instead of an error.
  EXPECT_EQ(getRespData(json::parse(R"({"msg":"ok"})"), Value::Kind::map), std::nullopt);
}

class UserApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // baseUrl() is a shared static, so the value is saved here and put back in TearDown.
    savedBase = UserApi::baseUrl();
    UserApi::baseUrl() = server.url("/svc");
    UserApi::setTokenStore(&tokenStore);
    platform::Ports::provide<platform::UrlOpener>(opener);
    // Any token left over is removed first, so each test starts logged out.
    runUntil(tokenStore.removeSecret());
    runUntil(store::PrefStore::init(dir / "prefs.json"));
    server.handle("/svc/auth/user", [this](SoupServerMessage* message) {
      seen.push_back(std::string(soup_server_message_get_method(message)) + " /auth/user " +
                     LoopbackServer::requestHeader(message, "Authorization"));
      LoopbackServer::reply(message, 200, userBody, "application/json");
    });
    server.handle("/svc/file", [this](SoupServerMessage* message) {
      SoupMessageBody* body = soup_server_message_get_request_body(message);
      // body->data may be null when the body is empty, hence the empty-string fallback.
      requestBody.assign(body->data ? body->data : "", body->length);
      requestType = LoopbackServer::requestHeader(message, "Content-Type");
      LoopbackServer::reply(message, 200, fileBody, "application/json");
    });
  }
  void TearDown() override {
    runUntil(tokenStore.removeSecret());
    UserApi::setTokenStore(nullptr);
    // user() is published process-wide; clearing it keeps one test's user out of the next test.
    UserApi::user().setValue(std::nullopt);
    UserApi::baseUrl() = savedBase;
    platform::Ports::remove<platform::UrlOpener>();
  }

  testing::TempDir dir;
  // The fallback directory sits in the temporary dir under a test key name, apart from any real
  // token.
  store::SecureStore tokenStore{{.fallbackDirectory = dir / "secrets", .keyName = "test_token"}};
  LoopbackServer server;
  std::shared_ptr<testing::FakeUrlOpener> opener = std::make_shared<testing::FakeUrlOpener>();
  std::string savedBase;
  std::vector<std::string> seen;
  std::string userBody =
      R"({"code":0,"data":{"id":"u1","create_time":"t","update_time":"t","name":"A","group":"anon"}})";
  std::string fileBody;
  std::string requestBody, requestType;
};

// Records each question and answers with `ok`, standing for the person's reply when logout asks
// about an anonymous account.
Task<bool> answer(std::vector<std::string>* asked, bool ok) {
  asked->push_back("anonymous");
  co_return ok;
}

TEST_F(UserApiTest, RefreshPublishesTheUserAndLogoutAsksForAnAnonymousOne) {
  runUntil(UserApi::storeToken("tok"));
  runUntil(UserApi::init());
  ASSERT_TRUE(UserApi::user().value());
  // Group "anon" with id u1 prints as "Anon<u1>".
  EXPECT_EQ(UserApi::user().value()->toString(), "Anon<u1>");
  EXPECT_EQ(seen, std::vector<std::string>{"GET /auth/user tok"});

  std::vector<std::string> asked;
  // When the person answers no, logout changes nothing: the token and the user both stay.
  runUntil(UserApi::logout([&] { return answer(&asked, false); }));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(UserApi::loggedIn());
  EXPECT_TRUE(UserApi::user().value());

  runUntil(UserApi::logout([&] { return answer(&asked, true); }));
  EXPECT_FALSE(UserApi::loggedIn());
  EXPECT_FALSE(UserApi::user().value());
  EXPECT_TRUE(UserApi::authHeaders().empty());
  // Reloading after logout finds no token, so the token was removed from storage and not only from
  // memory.
  runUntil(UserApi::loadToken());
  EXPECT_FALSE(UserApi::loggedIn());
}

TEST_F(UserApiTest, RejectedTokenAndMissingUserFieldsFail) {
  runUntil(UserApi::storeToken("old"));
  // A 401 envelope fails with its code and message.
  userBody = R"({"code":401,"msg":"expired"})";
  try {
    runUntil(UserApi::refresh());
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Error: 401, expired");
  }
  // A user lacking create_time, update_time and group fails as well.
  userBody = R"({"code":0,"data":{"id":"u1","name":"A"}})";
  EXPECT_THROW(runUntil(UserApi::refresh()), Error);
  // Code 0 with no data fails with "Invalid resp:" followed by the body.
  userBody = R"({"code":0})";
  try {
    runUntil(UserApi::refresh());
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid resp: " + userBody);
  }
  // None of these failures publishes a user.
  EXPECT_FALSE(UserApi::user().value());
}

TEST_F(UserApiTest, TokenLeftInThePreferencesMovesToTheSecretStore) {
  // A token under the old preference key is read, removed from preferences, written to the secret
  // store and then used for the header.
  ASSERT_TRUE(runUntil(store::PrefStore::set(UserApi::kTokenKey, Value("legacy"))));
  runUntil(UserApi::loadToken());
  EXPECT_EQ(UserApi::token(), "legacy");
  EXPECT_EQ(store::PrefStore::get<std::string>(UserApi::kTokenKey), std::nullopt);
  EXPECT_EQ(runUntil(tokenStore.readSecret()), "legacy");
  EXPECT_EQ(UserApi::authHeaders(), (http::Headers{{"Authorization", "legacy"}}));
}

TEST_F(UserApiTest, OnlyTheServiceSeesTheToken) {
  runUntil(UserApi::storeToken("tok"));
  const std::string base = UserApi::baseUrl();
  const struct {
    std::string url;
    bool withToken;
  } cases[] = {
      {base + "/file/a.png", true},
      {base, true},
      // Another host whose name merely begins like the service's.
      {base + ".example.org/a.png", false},
      {base + "x/a.png", false},
      {"https://images.example.org/a.png", false},
  };
  for (const auto& c : cases) {
    // Only the base itself and paths below it get the token; a host or a path that merely starts
    // with the base text gets none.
    EXPECT_EQ(UserApi::authHeadersFor(c.url).empty(), !c.withToken) << c.url;
  }
}

TEST_F(UserApiTest, EditRenamesThenRefreshes) {
  runUntil(UserApi::storeToken("tok"));
  // edit posts the new name and then fetches the user again, both times with the token.
  runUntil(UserApi::edit("B"));
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /auth/user tok", "GET /auth/user tok"}));
}

TEST_F(UserApiTest, LoginOpensTheSignInPage) {
  // Without an app id, login fails before opening anything; with one, it opens the sign-in page
  // with app_id in the query.
  app_link::DeepLinks::appId().reset();
  try {
    runUntil(UserApi::login());
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "[DeepLinks.appId] is not set");
  }
  app_link::DeepLinks::appId() = "quorix";
  runUntil(UserApi::login());
  EXPECT_EQ(opener->opened, std::vector<std::string>{server.url("/svc/auth/oauth?app_id=quorix")});
}

// Answers every question with `agree` and counts them.
class ScriptedLinkContext : public app_link::LinkContext {
 public:
  explicit ScriptedLinkContext(bool agree) : agree_(agree) {}
  // The question texts and flag are ignored; only the count of questions matters.
  Task<bool> confirm(std::string, std::string, bool) override {
    ++asked;
    co_return agree_;
  }
  int asked = 0;

 private:
  bool agree_;
};

TEST_F(UserApiTest, AccountCallbackStoresTheTokenOfThisApp) {
  using app_link::DeepLinks;
  using app_link::Link;
  // The context defaults to null, meaning there is no screen on which to ask the person.
  auto callback = [](const std::string& link, app_link::LinkContext* context = nullptr) {
    return runUntil(DeepLinks::accountCallback(Link::parse(link), context));
  };
  const std::string scheme = DeepLinks::accountScheme();
  DeepLinks::appId().reset();
  // Without an app id, even a well-formed callback throws.
  EXPECT_THROW(callback(scheme + "://quorix/oauth-callback?token=t"), Error);

  DeepLinks::appId() = "quorix";
  std::vector<std::string> warnings;
  const auto subscription =
      log::Logger::onRecord([&](const log::Record& record) { warnings.push_back(record.message); });
  // A wrong host or path logs a warning, while a callback with no token or with another scheme is
  // dropped without one; none of them stores a token or fetches a user.
  callback(scheme + "://other/oauth-callback?token=t");
  callback(scheme + "://quorix/elsewhere?token=t");
  callback(scheme + "://quorix/oauth-callback");
  callback("quorix://quorix/oauth-callback?token=t");
  EXPECT_EQ(warnings, (std::vector<std::string>{"[AppLinksHandler] Unknown host: other",
                                                "[AppLinksHandler] Unknown path: /elsewhere"}));
  EXPECT_FALSE(UserApi::loggedIn());
  EXPECT_TRUE(seen.empty());

  // A sign-in started here takes its callback once.
  runUntil(UserApi::login());
  // %2B in the query decodes to "+", and storing the token triggers one fetch of the user.
  callback(scheme + "://quorix/oauth-callback?token=t%2B1");
  EXPECT_EQ(UserApi::token(), "t+1");
  EXPECT_EQ(seen, std::vector<std::string>{"GET /auth/user t+1"});
  EXPECT_TRUE(UserApi::user().value());
}

TEST_F(UserApiTest, ACallbackNobodyStartedHereIsStoredOnlyWhenThePersonAgrees) {
  using app_link::DeepLinks;
  using app_link::Link;
  DeepLinks::appId() = "quorix";
  const std::string link = DeepLinks::accountScheme() + "://quorix/oauth-callback?token=foreign";
  ScriptedLinkContext refusing(false);
  ScriptedLinkContext agreeing(true);
  struct Case {
    const char* name;
    bool signInFirst;
    app_link::LinkContext* context;
    int asked;
    bool stored;
  };
  // The counts in `asked` are cumulative per context. "started here" reuses `refusing` and expects
  // it still at 1, so a sign-in started by login is stored without asking anyone.
  for (const Case& c :
       {Case{"no screen to ask", false, nullptr, 0, false},
        Case{"refused", false, &refusing, 1, false}, Case{"agreed", false, &agreeing, 1, true},
        Case{"started here", true, &refusing, 1, true}}) {
    SCOPED_TRACE(c.name);
    // Each case starts logged out, with the logout question answered yes.
    runUntil(UserApi::logout([]() -> Task<bool> { co_return true; }));
    if (c.signInFirst) runUntil(UserApi::login());
    runUntil(DeepLinks::accountCallback(Link::parse(link), c.context));
    EXPECT_EQ(UserApi::loggedIn(), c.stored);
    if (c.context) EXPECT_EQ(static_cast<ScriptedLinkContext*>(c.context)->asked, c.asked);
  }
  // The pending sign-in was used up: the next callback asks again.
  runUntil(UserApi::logout([]() -> Task<bool> { co_return true; }));
  runUntil(DeepLinks::accountCallback(Link::parse(link), &refusing));
  EXPECT_FALSE(UserApi::loggedIn());
  // The second question to `refusing` comes from this callback, because the login in the last case
  // was used up.
  EXPECT_EQ(refusing.asked, 2);
}

TEST_F(UserApiTest, FileNamesAndAddresses) {
  const std::string file = server.url("/svc/file");
  struct Case {
    std::string text, name;
  } cases[] = {
      {"/home/u/pic.png", "pic.png"},
      {file + "?name=a.png&dir=u1", "a.png"},
      {file + "?dir=u1", file + "?dir=u1"},
      {"https://example.com/file?name=a.png", "https://example.com/file?name=a.png"},
  };
  // Only addresses of the service's file route that carry a name map back to that name. A local
  // path gives its last component, and any other address stays as it is.
  for (const Case& c : cases) EXPECT_EQ(FileApi::urlToName(c.text), c.name) << c.text;

  // Before a user is loaded, dir is "null"; after refresh it is the user id u1, and the name is
  // percent-encoded on the way in and decoded on the way out.
  EXPECT_EQ(FileApi::nameToUrl("a.png"), file + "?name=a.png&dir=null");
  runUntil(UserApi::storeToken("tok"));
  runUntil(UserApi::refresh());
  EXPECT_EQ(FileApi::nameToUrl("a b&c.png"), file + "?name=a%20b%26c.png&dir=u1");
  EXPECT_EQ(FileApi::urlToName(FileApi::nameToUrl("a b&c.png")), "a b&c.png");
}

TEST_F(UserApiTest, UploadSendsOnePartPerName) {
  const std::string first = dir / "a.png", second = dir / "b.txt";
  std::ofstream(first) << "AAA";
  std::ofstream(second) << "BBB";
  fileBody = R"({"code":0,"data":["a.png","b.txt"]})";
  // The names the server lists become one file URL each, in the same order.
  const auto urls = runUntil(FileApi::upload({first, second}));
  EXPECT_EQ(urls, (std::vector<std::string>{server.url("/svc/file?name=a.png&dir=null"),
                                            server.url("/svc/file?name=b.txt&dir=null")}));
  EXPECT_TRUE(requestType.starts_with("multipart/form-data; boundary=")) << requestType;
  EXPECT_NE(requestBody.find("name=\"a.png\"; filename=\"a.png\"\r\n"), std::string::npos);
  EXPECT_NE(requestBody.find("\r\n\r\nBBB\r\n"), std::string::npos);

  fileBody = R"({"code":0,"data":{"a":1}})";
  // A data object where a list is expected fails the upload.
  EXPECT_THROW(runUntil(FileApi::upload({first})), Error);
}

TEST_F(UserApiTest, DeleteNamesWhatWasNotDeleted) {
  fileBody = R"({"code":0,"data":["a.png"]})";
  try {
    // Both the local path and the service URL are sent as bare names; the server reports only
    // a.png as deleted, so the error names b.png.
    runUntil(FileApi::delete_({"/x/a.png", server.url("/svc/file?name=b.png&dir=u1")}));
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Failed to delete: {b.png}");
  }
  EXPECT_EQ(json::parse(requestBody), json::parse(R"({"names":["a.png","b.png"]})"));
  // When every name comes back as deleted, the call succeeds without an error.
  runUntil(FileApi::delete_({"/x/a.png"}));
}

}  // namespace
}  // namespace tessel::backend
