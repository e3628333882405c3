// The requests of the launcher's notice boxes, as the tests check them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/launcher_data.h"

namespace ui_test {

// A notice: the error title, the text of contentKey and one confirm
// button, without an answer to wait for.
inline void ExpectNoticeBox(const ShowMsgBoxTask& box, const std::string& contentKey) {
  EXPECT_EQ(box.titleKey, "STRING_ERROR_NOTICE");
  EXPECT_EQ(box.contentKey, contentKey);
  EXPECT_EQ(box.noKey, "");
  EXPECT_EQ(box.yesKey, "STRING_CONFIRM");
  EXPECT_FALSE(box.callback);
}

}  // namespace ui_test
