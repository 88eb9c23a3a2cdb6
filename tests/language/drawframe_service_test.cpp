// The language module's frame drawing service: QVLook, found by name beside the program.
#include <gtest/gtest.h>

#include <interfaces/drawframe.h>
#include "broker.h"

namespace {

TEST(DrawFrameService, AnswersWithQVLooksObject) {
  IDrawFrame *frame = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)));
  ASSERT_NE(nullptr, frame);
  DWORD face = 15;
  COLORREF color = 0;
  EXPECT_EQ(S_OK, frame->GetFrameMetrics(3, &face, &color, sizeof color));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), color);
  // The broker keeps one object: a second request is the same one.
  IDrawFrame *again = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&again)));
  EXPECT_EQ(frame, again);
  again->Release();
  frame->Release();
  ReleaseBrokerObjects();
}

}  // namespace
