/*
 * Puts a TranscriptView in a real GTK window and checks its web page by running JavaScript through
 * pageValue, first waiting with waitForPage for the state being read, since the page renders
 * asynchronously. The fixture provides a fake UrlOpener through Ports so that opened links can be
 * counted. Each test feeds blocks through setBlocks, updateBlock or setBodies, then inspects
 * formulas, code colouring, element reuse, links, images, scrolling, screen-reader labels and
 * theme colours. Two tests build their own views: one checks that the formula and code renderers
 * load only once a piece needs them, the other that a preloaded page is taken over.
 */
#include "quorix_app/view/transcript/transcript_view.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>

#include "support/fake_ports.h"
#include "support/pictures.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/transcript_page.h"
#include "support/wait_until.h"
#include "tessel/platform/ports.h"
#include "tessel/view/app_theme.h"

namespace quorix::view {
namespace {

using tessel::testing::pixelAt;
using testing::pageValue;
using testing::waitForPage;

// Two formulas (one inline, one display), two fences with a language and one without, plus an
// inline code; several tests wait for exactly two .katex and two code.hljs elements, so changing
// the pieces here changes those counts.
constexpr const char* richBody =
    "<p>Euler: <span class=\"math-inline\">e^{i\\pi} + 1 = 0</span>, and</p>"
    "<div class=\"math-display\">\\int_0^1 x^2 \\, dx = \\frac{1}{3}</div>"
    "<pre><code class=\"language-cpp\">int main() {\n  return 0;\n}\n</code></pre>"
    "<p>Call <code>make</code>, then:</p>"
    "<pre><code class=\"language-python\">print(total(3))\n</code></pre>"
    "<pre><code>plain\ncode</code></pre>";

// Only role "user" gets the first avatar; any other role, such as "assist", gets the second, and
// the colour and both flags are the same for every block.
TranscriptBlock block(std::string id, std::string role, std::string html,
                      std::vector<std::string> actions = {}) {
  // `role` is copied rather than moved because the avatar's ternary on the next element still
  // reads it, and braced initialisers run left to right.
  return {std::move(id),
          role,
          role == "user" ? "🧐" : "🤖",
          "rgba(53, 132, 228, 0.5)",
          false,
          false,
          std::move(html),
          std::move(actions)};
}

// A body that is already made, for updateBlock.
TranscriptView::BodySource made(std::string html) {
  // The lambda owns its copy of `html` and always returns an engaged optional, so the body is
  // ready as soon as the view asks for it.
  return [html = std::move(html)] { return std::optional(html); };
}

// Each test gets a fresh 720x560 shown window holding `view_`, with soft wrap on; links the page
// asks to open are recorded in `opener_->opened`.
class TranscriptViewTest : public ::testing::Test {
 protected:
  TranscriptViewTest() {
    tessel::platform::Ports::provide<tessel::platform::UrlOpener>(opener_);
    window_.set_default_size(720, 560);
    window_.add(view_);
    window_.show_all();
    view_.setSoftWrap(true);
  }

  // Returns the script's value as text, e.g. "1", "true" or "", without waiting, so callers first
  // wait for the state they read.
  std::string page(const std::string& script) { return pageValue(view_, script); }

  std::shared_ptr<tessel::testing::FakeUrlOpener> opener_ =
      std::make_shared<tessel::testing::FakeUrlOpener>();
  Gtk::Window window_;
  TranscriptView view_;
};

TEST_F(TranscriptViewTest, RendersMathAndColoursCodeWithALanguage) {
  view_.setBlocks({block("a", "assist", richBody)}, false);
  // Two .katex elements mean both formulas are rendered; reading before this would see the raw
  // spans.
  waitForPage(view_, "document.querySelectorAll('.katex').length === 2");

  EXPECT_EQ(page("document.querySelectorAll('.math-display .katex-display').length"), "1");
  EXPECT_EQ(page("document.querySelector('code.language-cpp.hljs span') !== null"), "true");
  // The fence's source ends in "}\n" but its text ends at "}", so the trailing newline is trimmed.
  EXPECT_EQ(page("document.querySelector('code.language-cpp').textContent"),
            "int main() {\n  return 0;\n}")
      << "trimmed";
  // Only the cpp and python fences get hljs; the languageless fence and the inline `make` do not.
  EXPECT_EQ(page("document.querySelectorAll('code.hljs').length"), "2")
      << "code without a language stays plain";
  // A one-line fence is a block as wide as any other, not a strip in the line.
  EXPECT_EQ(page("[...document.querySelectorAll('pre > code.hljs')].map((code) => "
                 "[getComputedStyle(code).display, getComputedStyle(code).paddingTop, "
                 "Math.round(code.getBoundingClientRect().width)].join(' ')).join()"),
            page("['cpp', 'python'].map(() => 'block 7px ' + Math.round(document.querySelector("
                 "'code.language-cpp').getBoundingClientRect().width)).join()"));
  // Soft wrap, turned on in the fixture, must give pre-wrap in both coloured fences.
  for (const char* code : {"code.language-cpp", "code.language-python"}) {
    EXPECT_EQ(
        page("getComputedStyle(document.querySelector('" + std::string(code) + "')).whiteSpace"),
        "pre-wrap")
        << code;
  }
  // Turning wrap off reaches the page asynchronously, hence the wait rather than a direct read.
  view_.setSoftWrap(false);
  waitForPage(view_,
              "getComputedStyle(document.querySelector('code.language-python')).whiteSpace === "
              "'pre'");
  // The uncoloured fence follows the wrap setting too.
  EXPECT_EQ(page("getComputedStyle(document.querySelector('pre > code:not(.hljs)')).whiteSpace"),
            "pre");
}

// The languages answers use most are colour-coded, each theme with its own scheme.
TEST_F(TranscriptViewTest, CommonLanguagesAreColouredInTheSchemeOfEachTheme) {
  view_.setBlocks({block("a", "assist", richBody)}, false);
  waitForPage(view_, "document.querySelectorAll('code.hljs').length === 2");
  // The filter keeps only names the highlighter lacks, so an empty join means every listed
  // language is registered.
  EXPECT_EQ(page("['bash', 'c', 'cpp', 'cs', 'css', 'dart', 'go', 'java', 'javascript', 'json', "
                 "'kotlin', 'markdown', 'php', 'python', 'ruby', 'rust', 'shell', 'sql', 'swift', "
                 "'typescript', 'xml', 'yaml'].filter((name) => !hljs.getLanguage(name)).join()"),
            "");
  const std::string keyword =
      "getComputedStyle(document.querySelector('.language-cpp .hljs-keyword')).color";
  // For each theme the cpp keyword must take that theme's colour; the wait polls until the new
  // styles apply.
  for (const auto& [dark, colour] :
       {std::pair{false, "rgb(121, 40, 161)"}, std::pair{true, "rgb(220, 198, 224)"}}) {
    view_.setTheme(dark, "#3584e4");
    waitForPage(view_, keyword + " === '" + colour + "'");
    EXPECT_EQ(page("getComputedStyle(document.querySelector('code.hljs')).backgroundColor"),
              dark ? "rgba(160, 160, 160, 0.2)" : "rgba(128, 128, 128, 0.12)")
        << "the theme's tint, not the scheme's own background";
  }
}

TEST_F(TranscriptViewTest, AnUpdateKeepsUnchangedCodeAndFormulasAndTouchesOneBlock) {
  // The same listing twice: each copy keeps an element of its own.
  const std::string code = "<pre><code class=\"language-js\">let a = 1;\nlet b = 2;</code></pre>";
  // Marks each coloured listing, the formula and the question's paragraph with a JavaScript
  // property numbered in document order; the mark survives only if an update reuses the element
  // instead of rebuilding it.
  const std::string math = "<span class=\"math-inline\">x^2</span>";
  const std::string answer = code + code + math;
  view_.setBlocks({block("q", "user", "<p>Question</p>"), block("a", "assist", answer)}, false);
  waitForPage(view_, "document.querySelectorAll('code.hljs').length === 2");
  page(
      "document.querySelectorAll('code.hljs, .katex, [data-id=q] .body p')"
      ".forEach((element, index) => element.kept = index); true");

  // Two updates in a row that differ only in the trailing paragraph, so every earlier element
  // should be kept.
  view_.updateBlock("a", made(answer + "<p>More</p>"));
  view_.updateBlock("a", made(answer + "<p>More and more</p>"));
  waitForPage(view_,
              "document.querySelector('[data-id=a] .body').textContent.endsWith('and more')");
  // "[0,1,2,3]" means all four elements are the very ones marked before, still in order, and block
  // q was left alone.
  EXPECT_EQ(page("JSON.stringify([...document.querySelectorAll("
                 "'code.hljs, .katex, [data-id=q] .body p')].map(element => element.kept))"),
            "[0,1,2,3]");

  // Changing one line rebuilds that listing, so its mark is gone.
  view_.updateBlock("a",
                    made("<pre><code class=\"language-js\">let a = 3;\nlet b = 2;</code></pre>"));
  waitForPage(view_, "document.querySelector('code.hljs').textContent.includes('3')");
  EXPECT_EQ(page("document.querySelector('code.hljs').kept === undefined"), "true");
}

// The page is given the renderers of formulas and code with the first piece that needs
// them, by whichever call brings it, and again after it was lost and loaded anew.
TEST(LazyRenderersTest, APageWithoutFormulasOrCodeRunsNoRendererAndGetsThemWhenNeeded) {
  // The renderer class names appear only as words, so text alone must not make the page load
  // either renderer.
  const TranscriptBlock plain = block("a", "assist", "<p>Only words: math-inline, language-x.</p>");
  const TranscriptBlock rich = block("a", "assist", richBody);
  struct Case {
    const char* name;
    std::function<void(TranscriptView&)> bring;
  };
  // Each case brings richBody into the same block through a different call.
  const std::vector<Case> cases = {
      {"another chat", [&](TranscriptView& view) { view.setBlocks({rich}, false); }},
      {"a streamed answer gaining them",
       [&](TranscriptView& view) {
         // The first update still has neither formulas nor code; only the second brings richBody.
         view.updateBlock("a", made("<p>Only words, and more</p>"));
         waitForPage(view, "document.body.textContent.includes('and more')");
         view.updateBlock("a", made(std::string("<p>Then</p>") + richBody));
       }},
      {"the bodies of a long chat",
       [&](TranscriptView& view) {
         view.setBodies({{"a", richBody}});
       }},
      {"a page lost and loaded again",
       [&](TranscriptView& view) {
         // Once the renderers are loaded, the web process is killed; the reset handler sets the
         // blocks again on the fresh page, which must load the renderers anew because the earlier
         // ones went with the process.
         view.setBlocks({rich}, false);
         waitForPage(view, "document.querySelectorAll('.katex').length === 2");
         bool reset = false;
         view.signalPageReset().connect([&] {
           reset = true;
           view.setBlocks({rich}, false);
         });
         webkit_web_view_terminate_web_process(view.webView());
         tessel::testing::waitUntil([&] { return reset && view.ready(); });
       }},
  };
  Gtk::Window window;
  window.set_default_size(480, 360);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // A new view per case, so no case starts with renderers an earlier case loaded.
    TranscriptView view;
    window.add(view);
    window.show_all();
    view.setBlocks({plain}, false);
    waitForPage(view, "document.querySelector('[data-id=\"a\"] .body p') !== null");
    // Neither library exists in the page while only plain text is shown.
    EXPECT_EQ(pageValue(view, "typeof katex + ' ' + typeof hljs"), "undefined undefined");

    each.bring(view);
    // Whichever call brought richBody, both formulas and both coloured fences must appear.
    EXPECT_NO_THROW(waitForPage(view,
                                "document.querySelectorAll('.katex').length === 2 && "
                                "document.querySelectorAll('code.hljs').length === 2"));
    // Takes the view out of the window before it is destroyed at the end of the iteration, since
    // the window outlives it.
    window.remove();
  }
}

TEST_F(TranscriptViewTest, LinksOpenOutsideOnlyForWebAndMailAndThePageNeverNavigates) {
  view_.setBlocks({block("a", "assist",
                         "<p><a href=\"https://example.org/page\">web</a> "
                         "<a href=\"file:///etc/passwd\">file</a> "
                         "<a href=\"mailto:someone@example.org\">mail</a></p>")},
                  false);
  waitForPage(view_, "document.querySelectorAll('a').length === 3");
  // Clicks all three links; only the web and mail links reach the opener, hence the wait for two.
  page("for (const link of document.querySelectorAll('a')) link.click(); true");
  tessel::testing::waitUntil([&] { return opener_->opened.size() == 2; });
  // A navigation started by the page itself must be refused; runFor gives it time to happen before
  // location is read.
  page("location.href = 'https://example.org/elsewhere'; true");
  tessel::testing::runFor(std::chrono::milliseconds(200));

  EXPECT_EQ(opener_->opened,
            (std::vector<std::string>{"https://example.org/page", "mailto:someone@example.org"}));
  EXPECT_EQ(page("location.href"), "quorix-res:///transcript.html");
}

TEST_F(TranscriptViewTest, ImagesLoadOnlyUnderTheAddressesHandedOut) {
  tessel::testing::TempDir dir;
  const std::string path = dir / "picture.png";
  // The picture is 40 pixels wide, which the handed-out address must yield below.
  ASSERT_TRUE(tessel::testing::savePicture(path, 40, 30, 0x3584e4ff));

  const std::string url = view_.imageUrl(path);
  EXPECT_EQ(view_.imageUrl(path), url) << "one address per source";
  EXPECT_EQ(view_.imageSource(url), path);
  // One image under the address handed out, one under a guessed address with the same scheme, and
  // one as a direct file URL.
  view_.setBlocks(
      {block("a", "assist",
             "<img class=\"image-card\" id=\"given\" src=\"" + url + "\" data-image=\"" + url +
                 "\"><img id=\"guessed\" src=\"quorix-img:///99\">"
                 "<img id=\"file\" src=\"file://" +
                 path + "\">")},
      false);
  // Waits until all three have finished loading or failing; a naturalWidth of 0 means nothing was
  // loaded.
  waitForPage(view_, "document.images.length === 3 && [...document.images].every(i => i.complete)");
  EXPECT_EQ(page("document.getElementById('given').naturalWidth"), "40");
  EXPECT_EQ(page("document.getElementById('guessed').naturalWidth"), "0");
  EXPECT_EQ(page("document.getElementById('file').naturalWidth"), "0");

  std::vector<TranscriptAction> actions;
  view_.signalAction().connect([&](const TranscriptAction& action) { actions.push_back(action); });
  // Clicking the image card emits an "image" action naming its block.
  page("document.getElementById('given').click(); true");
  tessel::testing::waitUntil([&] { return !actions.empty(); });
  EXPECT_EQ(actions[0].name, "image");
  EXPECT_EQ(actions[0].blockId, "a");
  EXPECT_EQ(actions[0].value, path) << "the app hears of the source, not the address";
}

TEST_F(TranscriptViewTest, ScrollToBottomCompletesAtTheEnd) {
  std::vector<TranscriptBlock> blocks;
  // Forty blocks make the page taller than the window, so there is somewhere to scroll.
  for (int i = 0; i < 40; ++i) blocks.push_back(block(std::to_string(i), "user", "<p>Line</p>"));
  view_.setBlocks(blocks, false);
  waitForPage(view_, "document.querySelectorAll('.block').length === 40");
  // Running the scroll task to completion means the position is final when read.
  tessel::runUntil(view_.scrollToBottom());
  // The 1-pixel allowance absorbs rounding of fractional scroll positions.
  EXPECT_EQ(page("scrollY + innerHeight >= document.scrollingElement.scrollHeight - 1"), "true");
  // At the bottom the #fab element must gain class "up".
  waitForPage(view_, "document.getElementById('fab').classList.contains('up')");
  tessel::runUntil(view_.scrollToTop());
  EXPECT_EQ(page("scrollY"), "0");
}

// A transcript takes over the page started before it, whether that page is still loading
// or has long been ready: the calls made to it run either way.
TEST(PreloadedTranscriptTest, TakesOverThePageStartedBeforeItLoadingOrReady) {
  Gtk::Window window;
  window.set_default_size(480, 320);
  // The view made next takes over the preloaded page while it may still be loading, with blocks
  // set before the window is shown.
  TranscriptView::preload();
  auto loading = std::make_unique<TranscriptView>();
  loading->setBlocks({block("a", "user", "<p>early</p>")}, false);
  window.add(*loading);
  window.show_all();
  waitForPage(*loading, "document.querySelector('[data-id=\"a\"] .body p') !== null");

  // A second preload, waited on until ready; the first view is removed from the window and
  // destroyed before the new view takes this page.
  TranscriptView::preload();
  tessel::testing::waitUntil([] { return TranscriptView::preloadReady(); });
  window.remove();
  loading.reset();
  TranscriptView ready;
  window.add(ready);
  ready.show();
  ready.setBlocks({block("b", "assist", "<p>late</p>")}, false);
  waitForPage(ready, "document.querySelector('[data-id=\"b\"] .body p') !== null");
}

TEST_F(TranscriptViewTest, AScreenReaderHearsEachMessageNamedByItsWriterAndNamedButtons) {
  // Builds the label map the page reads; only the keys matter, so each language swaps just the
  // values.
  const auto labels = [](const char* copy, const char* you, const char* assistant) {
    return std::map<std::string, std::string>{{"copy", copy},
                                              {"role-user", you},
                                              {"role-assist", assistant},
                                              {"toTop", "Top"},
                                              {"toBottom", "Bottom"}};
  };
  const std::string messages =
      "[...document.querySelectorAll('article')].map((block) => "
      "block.getAttribute('aria-label') + ':' + block.getAttribute('aria-busy')).join()";
  const std::string buttons =
      "[...document.querySelectorAll('button')].map((button) => "
      "button.getAttribute('aria-label')).join()";
  view_.setLabels(labels("Copy", "You", "Assistant"));
  TranscriptBlock answer = block("a", "assist", "<p>Kyoto.</p>", {"copy"});
  // An answer in progress must be announced busy, so its aria-busy reads "true" below.
  answer.inProgress = true;
  view_.setBlocks({block("q", "user", "<p>Where to?</p>", {"copy"}), answer}, false);
  // The wait is for both blocks to have left the waiting state, so the labels read are final.
  waitForPage(view_, "document.querySelectorAll('.block:not(.waiting)').length === 2");

  EXPECT_EQ(page("document.getElementById('blocks').getAttribute('role')"), "log");
  EXPECT_EQ(page(messages), "You:false,Assistant:true") << "the streaming answer is read whole";
  // Both .pill elements are hidden from screen readers.
  EXPECT_EQ(page("document.querySelectorAll('.pill[aria-hidden=true]').length"), "2");
  // One copy button per block plus the Bottom button; "Top" is not among the buttons.
  EXPECT_EQ(page(buttons), "Copy,Copy,Bottom");

  // Another language names everything anew; the finished answer is read.
  view_.setLabels(labels("Kopieren", "Du", "Assistent"));
  // Finishing the answer must clear aria-busy while the new labels apply.
  view_.setInProgress("a", false);
  waitForPage(view_, messages + " === 'Du:false,Assistent:false'");
  EXPECT_EQ(page(buttons), "Kopieren,Kopieren,Bottom");
}

// Drawn without compositing, a transparent page would show black where it is empty and keep
// text it drew before; it is drawn on the window's own colour, in either theme.
TEST_F(TranscriptViewTest, ThePageIsDrawnOnTheWindowsBackgroundInEitherTheme) {
  view_.setBlocks({block("a", "user", "<p>Short</p>")}, false);
  waitForPage(view_, "document.querySelector('[data-id=\"a\"] .body p') !== null");
  for (const auto& [mode, background] : {std::pair{tessel::view::ThemeMode::light, 0xf6f5f4u},
                                         {tessel::view::ThemeMode::dark, 0x000000u}}) {
    // The GTK theme and the page theme are switched together, so the window colour and page agree.
    tessel::view::applyTheme(0xFF3584E4, mode);
    view_.setTheme(mode == tessel::view::ThemeMode::dark, "#3584e4");
    // The web process repaints a tile at a time, later still on a busy machine.
    tessel::testing::waitUntil([&] { return pixelAt(window_, 360, 400) == background; });
  }
  // Restores the light theme so that later tests do not start dark.
  tessel::view::applyTheme(0xFF3584E4, tessel::view::ThemeMode::light);
}

TEST_F(TranscriptViewTest, Screenshots) {
  for (const bool dark : {false, true}) {
    tessel::view::applyTheme(0xFF3584E4,
                             dark ? tessel::view::ThemeMode::dark : tessel::view::ThemeMode::light);
    view_.setTheme(dark, "#3584e4");
    view_.setLabels({{"copy", "Copy"}});
    view_.setBlocks({block("q", "user", "<p>How do I integrate x²?</p>", {"copy"}),
                     block("a", "assist", richBody, {"copy"})},
                    false);
    // Waits until the page shows the theme and both formulas before capturing.
    waitForPage(view_, std::string("document.body.classList.contains('dark') === ") +
                           (dark ? "true" : "false") +
                           " && document.querySelectorAll('.katex').length === 2");
    // Gives painting time to catch up after the page state is reached, since pixels can lag the
    // DOM.
    tessel::testing::runFor(std::chrono::milliseconds(300));
    tessel::testing::saveScreenshot(window_, dark ? "transcript_dark" : "transcript_light");
  }
}

}  // namespace
}  // namespace quorix::view
