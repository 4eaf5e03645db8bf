// SPDX-License-Identifier: GPL-3.0-or-later
// A field's editing state written as text, with the caret as '|' and the
// selection as '[' ... ']' (the caret at the bracket on the side the
// selection grew to): "12|3", "[123|", "|12]3". Shared by the editor's tests
// and the widget's tests.
#pragma once

#include <algorithm>
#include <string>

#include "fields/line_editor.h"

namespace editor_picture {

struct State {
  std::string text;
  std::size_t anchor, cursor;
};

inline State Parse(const std::string& picture) {
  State state{{}, std::string::npos, std::string::npos};
  std::size_t open = std::string::npos, close = std::string::npos, caret = std::string::npos;
  for (const char c : picture) {
    if (c == '|') {
      caret = state.text.size();
    } else if (c == '[') {
      open = state.text.size();
    } else if (c == ']') {
      close = state.text.size();
    } else {
      state.text += c;
    }
  }
  state.cursor = caret;
  if (open == std::string::npos && close == std::string::npos) {
    state.anchor = caret;
  } else if (open == std::string::npos) {
    state.anchor = close;
  } else if (close == std::string::npos) {
    state.anchor = open;
  } else {
    state.anchor = caret == open ? close : open;
  }
  return state;
}

inline std::string Picture(const fields::LineEditor& editor) {
  std::string out = editor.text();
  const std::size_t cursor = editor.cursor(), anchor = editor.anchor();
  if (cursor == anchor) return out.insert(cursor, "|");
  const std::size_t start = std::min(cursor, anchor), end = std::max(cursor, anchor);
  out.insert(end, cursor == end ? "|" : "]");
  out.insert(start, cursor == start ? "|" : "[");
  return out;
}

// Replaces the text (as the program does) and sets caret and selection.
inline void Load(fields::LineEditor& editor, const std::string& picture) {
  const State state = Parse(picture);
  editor.setText(state.text);
  editor.setSelection(state.anchor, state.cursor);
}

// The same through a window's field, whose editor is read only.
template <typename Field>
void Load(Field& field, const std::string& picture) {
  const State state = Parse(picture);
  field.SetText(state.text);
  field.select(state.anchor, state.cursor);
}

}  // namespace editor_picture
