#include "editor/editor_append.h"

#include <algorithm>
#include <climits>

// The editor takes at most INT32_MAX bytes per insert.
void AppendToEditor(TTessarel* editor, const std::uint8_t* data, std::uint32_t length) {
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t piece = std::min<std::uint32_t>(length - done, INT32_MAX);
    editor->InsertBuf(editor->GetBufSize(), data + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
}
