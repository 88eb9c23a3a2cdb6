// vChangeStamp: a change counter that others compare with the value they last saw.
#pragma once
#include <win32/types.h>

class vChangeStamp {
 public:
  // 0 when the counter equals `known`; else 1 with the current counter in *current.
  virtual int HasChanged(LONG known, LONG *current) = 0;

 protected:
  ~vChangeStamp() = default;
};
