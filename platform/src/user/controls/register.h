// Registration of the standard controls' window classes, done when classes are first looked up.
#pragma once

namespace qv::user {

void RegisterEditClass();
void RegisterRichEditClass();  // "RichEdit20W"
void RegisterListControls();  // ListBox, ComboLBox, ComboBox, ScrollBar

}  // namespace qv::user
