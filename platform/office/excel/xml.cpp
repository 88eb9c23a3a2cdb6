/*
 * Runs a document through expat and hands its elements and text to the caller's callbacks with
 * namespaces stripped from the names. ParseXml keeps one State on its stack and passes it to expat
 * as user data, through which the static handlers reach the callbacks. A handler that must refuse
 * the document records a reason in the State and stops the parser; ParseXml then reports that
 * reason in place of the general one for malformed XML. Callbacks run during the parse, so a
 * caller may have seen part of a document that is refused in the end.
 */
#include "xml.h"

#include <cstring>
#include <expat.h>

namespace qv::excel {
namespace {

struct State {
  XML_Parser parser;
  const XmlHandler *handler;
  int depth = 0;
  // Points to a string literal, so nothing is allocated or freed; null as long as no handler has
  // refused the document.
  const char16_t *refusal = nullptr;
  std::vector<XmlAttribute> attributes;
};

// Expat joins namespace and name with the '|' given to XML_ParserCreateNS: "ns|row" gives "row",
// and a name without a namespace stays whole. The last bar is the right one, as an XML name cannot
// contain it. The view points into expat's memory and holds only during the callback.
std::string_view LocalName(const char *name) {
  const char *bar = std::strrchr(name, '|');
  return bar ? std::string_view(bar + 1) : std::string_view(name);
}

// Keeps the first reason when called again. Expat may still deliver a few events after a stop,
// which is why the handlers test `refusal` before doing anything for the caller.
void Stop(State *state, const char16_t *why) {
  if (!state->refusal) state->refusal = why;
  XML_StopParser(state->parser, XML_FALSE);
}

// Called for start and end tags but not for text, so during a text callback the position is still
// that of the last tag.
void Place(State *state) {
  if (XmlPosition *p = state->handler->position) {
    p->index = XML_GetCurrentByteIndex(state->parser);
    p->count = XML_GetCurrentByteCount(state->parser);
  }
}

// The handlers run C++ inside expat's C frames: nothing may be thrown through them.
template <class F>
void Guarded(State *state, F &&f) {
  try {
    f();
  } catch (...) {
    Stop(state, u"The workbook's XML cannot be read (out of memory).");
  }
}

void XMLCALL Start(void *data, const XML_Char *name, const XML_Char **atts) {
  auto *state = static_cast<State *>(data);
  if (state->refusal) return;
  Place(state);
  // Counts before testing: depth 256 is accepted, 257 refused.
  if (++state->depth > kMaxXmlDepth) return Stop(state, u"The workbook's XML nests too deeply.");
  Guarded(state, [&] {
    state->attributes.clear();
    // Expat's list alternates names and values up to a null. The vector is reused for the next
    // element, so a callback must copy what it wants to keep.
    for (size_t i = 0; atts[i] && atts[i + 1]; i += 2) state->attributes.push_back({LocalName(atts[i]), atts[i + 1]});
    if (state->handler->start) state->handler->start(LocalName(name), state->attributes);
  });
}

void XMLCALL End(void *data, const XML_Char *name) {
  auto *state = static_cast<State *>(data);
  --state->depth;
  if (state->refusal) return;
  Place(state);
  Guarded(state, [&] {
    if (state->handler->end) state->handler->end(LocalName(name));
  });
}

// Expat may split one run of text over several calls, so callbacks have to append. The bytes carry
// no terminator; `len` bounds them.
void XMLCALL Text(void *data, const XML_Char *s, int len) {
  auto *state = static_cast<State *>(data);
  if (state->refusal) return;
  Guarded(state, [&] {
    if (state->handler->text) state->handler->text(std::string_view(s, size_t(len)));
  });
}

void XMLCALL Doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
  Stop(static_cast<State *>(data), u"The workbook's XML has a document type declaration.");
}

void XMLCALL EntityDecl(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *, const XML_Char *,
                        const XML_Char *, const XML_Char *) {
  Stop(static_cast<State *>(data), u"The workbook's XML declares entities.");
}

}  // namespace

bool ParseXml(std::string_view document, const XmlHandler &handler, std::u16string *error) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
  if (!parser) {
    *error = u"Out of memory.";
    return false;
  }
  State state{parser, &handler, 0, nullptr, {}};
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Text);
  XML_SetStartDoctypeDeclHandler(parser, Doctype);
  XML_SetEntityDeclHandler(parser, EntityDecl);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  bool ok = true;
  // In pieces: expat takes an int length.
  constexpr size_t kPiece = 1 << 24;
  size_t at = 0;
  // The body runs once even for an empty document, so that expat sees the final call and reports
  // the missing root element. A document of 40 MiB goes in as 16, 16 and 8 MiB.
  do {
    size_t n = std::min(kPiece, document.size() - at);
    bool last = at + n == document.size();
    if (XML_Parse(parser, document.data() + at, int(n), last) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    at += n;
  } while (at < document.size());
  if (!ok || state.refusal) {
    *error = state.refusal ? state.refusal : u"A part of the workbook is not well-formed XML.";
    ok = false;
  }
  XML_ParserFree(parser);
  return ok;
}

// Gives an empty view for a missing attribute, the same as for an empty value. Names are compared
// without namespace, so of two attributes with the same local name the first in the list wins.
std::string_view Attribute(const std::vector<XmlAttribute> &attributes, std::string_view name) {
  for (const auto &a : attributes)
    if (a.name == name) return a.value;
  return {};
}

}  // namespace qv::excel
