# The project the script tests load: one XLIFF document of three segments (source and target
# of three words each) in ${WORK}, and demo.qvproject naming it (English to German).
set(units "")
foreach(i RANGE 1 3)
  string(APPEND units "<trans-unit id=\"${i}\"><source>Source ${i} words</source><target>Ziel ${i} Woerter</target></trans-unit>")
endforeach()
file(WRITE ${WORK}/doc.xlf "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file original=\"a.txt\" "
  "source-language=\"en-US\" target-language=\"de-DE\" datatype=\"plaintext\"><body>${units}</body></file></xliff>")
file(WRITE ${WORK}/demo.qvproject "<?xml version=\"1.0\" encoding=\"utf-8\"?><page Name=\"Wizard\" "
  "clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><ImportFiles slcid=\"1033\" tlcid=\"1031\">"
  "<File srclang=\"1033\" dstlang=\"1031\" flags=\"1\">${WORK}/doc.xlf</File></ImportFiles></page>")
