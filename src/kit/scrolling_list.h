#pragma once
// A list of any length in an open window of the kit, for lists far longer
// than a menu's 16-bit item count: one item a row over the window's
// interior, the current item in swapped colours, and a scroll track with
// its thumb on the window's right frame when the items do not all fit.
// The caller owns the view and reads the keys; the kit draws and answers
// where an item is.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/input/key_event.h"

namespace k1 {

struct list_view {
  int32_t count = 0;
  int32_t current = 0;  // 0-based; meaningless while count is 0
  int32_t top = 0;      // the item on the first row
  bool operator==(const list_view&) const = default;
};

// Where the items go: from this interior row (0 = first) to the bottom.
struct list_area {
  int16_t first_row = 0;
  int16_t scroll_attribute = 0;
};

// The CP437 text of an item; asked only for the items on screen.
using list_item_text = std::function<std::string(int32_t item)>;

// Keeps the current item on the list and on one of `rows` rows, moving
// the top no more than it must.
void settle_list_view(list_view& view, int rows);

// Up and Down move by one, PgUp and PgDn by a page, Home and End to the
// ends; false for any other key, the view unchanged.
bool move_in_list(list_view& view, int rows, const key_event& key);

}  // namespace k1
