// iExchangeDataDB: the MDB module's connection-text builder. A caller sets the parts and reads
// the connection text back; the builder opens nothing.
#pragma once
#include "objects/unk.h"
#include "partsobject.h"

class iExchangeDataDB final : public bUnk, public bConnectionPartsObject {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
};
