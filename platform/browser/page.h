// One loaded page of the web browser control: the litehtml document over a container that draws
// with the platform's GDI, and what the control needs of it (title, anchors, words for selection).
// Headless: a page loads, lays out and draws into any DC without a window.
#pragma once
#include <litehtml.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <win32/gdi.h>

namespace qv::web {

// What a page may read: local files and data: URLs, nothing else. Bounded in size.
constexpr size_t kMaxResourceBytes = 64u << 20;
// Deeper element nesting than this is refused before layout (layout recurses per level).
constexpr int kMaxNesting = 400;

// An address split into what the control acts on.
struct Address {
  enum class Kind { kBlank, kFile, kData, kWeb, kOther } kind = Kind::kOther;
  std::string url;       // normalised: "about:blank", "file:///path", "data:...", the web address as given
  std::string path;      // kFile: the file's path (percent-decoded)
  std::string fragment;  // without '#'
};

// `url` resolved against `base` (a file: URL or empty): absolute addresses stay, "#x" keeps the
// base's document, relative paths join the base's folder. Both "file:///" + path forms are read.
Address Resolve(const std::string &url, const std::string &base);
// The bytes of a local file or data: URL; false when it is neither, missing or too large.
bool ReadResource(const Address &address, std::string *bytes);
// Page bytes as UTF-8 text: UTF-8 (with or without a byte-order mark), UTF-16 with its mark, or
// the Windows Latin-1 code page when the bytes are not valid UTF-8.
std::string DecodePage(const std::string &bytes);

class Container;

class Page {
 public:
  // Called when a link is clicked: the resolved address (the page does not navigate itself).
  using LinkHandler = std::function<void(const Address &)>;

  Page();
  ~Page();
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

  // Parses `html` (UTF-8) as the document at `url`; false (with an empty document and `error`
  // set) when the page cannot be shown.
  bool Load(const std::string &html, const std::string &url, std::string *error = nullptr);
  // Lays the page out for a client area of `width` x `height`; the document's size afterwards.
  void Layout(int width, int height);
  int Width() const;
  int Height() const;
  // Draws the part at (`scroll_x`, `scroll_y`) into `dc` at (0,0), limited to `clip` (client
  // coordinates).
  void Draw(HDC dc, int scroll_x, int scroll_y, const RECT &clip);

  const std::u16string &Title() const;
  const std::string &Url() const { return url_; }
  // Document y of the anchor (<a name> or any id); -1 when there is none.
  int AnchorTop(const std::string &name) const;

  // Mouse (document coordinates for the position, client for the viewport); true when the page
  // wants a repaint. A release over a link calls the link handler.
  bool MouseMove(int x, int y, int client_x, int client_y);
  bool MouseDown(int x, int y, int client_x, int client_y);
  bool MouseUp(int x, int y, int client_x, int client_y);
  bool MouseLeave();
  void SetLinkHandler(LinkHandler handler);
  // The CSS cursor the pointer is over ("pointer" over links).
  const std::string &Cursor() const;

  // Selection by words, in document order.
  void SelectAll();
  void ClearSelection();
  // From the word at or before the document point `from` to the one at `to`.
  void SelectBetween(POINT from, POINT to);
  bool HasSelection() const { return sel_first_ >= 0; }
  std::u16string SelectedText() const;
  std::string SelectedHtml() const;  // the selected text as an HTML fragment, escaped

 private:
  friend class Container;
  struct Word {
    litehtml::element *element;
    bool space;
  };
  void CollectWords();
  int WordAt(POINT p) const;
  // Whether the word drawn at document position (x, y) is selected.
  bool SelectedAt(int x, int y) const;

  std::unique_ptr<Container> container_;
  litehtml::document::ptr document_;
  std::string url_;
  std::vector<Word> words_;
  std::map<std::pair<int, int>, int> word_at_;  // document top-left of each word's box
  int scroll_x_ = 0, scroll_y_ = 0;              // of the Draw in progress
  int sel_first_ = -1, sel_last_ = -1;
};

}  // namespace qv::web
