# Writes tests/data/office/calc_terms.xlsx: the office tests' fixture workbook (the parts of
# tests/platform/office/office_support.h) as LibreOffice Calc saves it.
#   python3 make_calc_terms.py   (needs soffice: libreoffice-calc-nogui)
import os, re, shutil, subprocess, sys, tempfile, zipfile

here = os.path.dirname(os.path.abspath(__file__))
source = open(os.path.join(here, '../../platform/office/office_support.h')).read()

def constant(name):
    body = re.search(r'inline const char \*' + name + r' =(.*?);\n', source, re.S).group(1)
    return ''.join(eval(piece) for piece in re.findall(r'"(?:[^"\\]|\\.)*"', body))

# What a package needs beyond the fixture's parts for Calc to open it.
ml = 'application/vnd.openxmlformats-officedocument.spreadsheetml.'
types = ('<?xml version="1.0" encoding="UTF-8"?><Types '
         'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" ContentType="' + ml + 'sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="' + ml + 'worksheet+xml"/>'
         '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="' + ml + 'worksheet+xml"/>'
         '<Override PartName="/xl/styles.xml" ContentType="' + ml + 'styles+xml"/>'
         '<Override PartName="/xl/sharedStrings.xml" ContentType="' + ml + 'sharedStrings+xml"/></Types>')
root = ('<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>')
parts = [('[Content_Types].xml', types), ('_rels/.rels', root),
         ('xl/workbook.xml', constant('kWorkbook')), ('xl/_rels/workbook.xml.rels', constant('kRels')),
         ('xl/styles.xml', constant('kStyles')), ('xl/sharedStrings.xml', constant('kShared')),
         ('xl/worksheets/sheet1.xml', constant('kSheet1')), ('xl/worksheets/sheet2.xml', constant('kSheet2'))]
work = tempfile.mkdtemp()
try:
    os.chmod(work, 0o700)
    with zipfile.ZipFile(os.path.join(work, 'calc_terms.xlsx'), 'w', zipfile.ZIP_DEFLATED) as z:
        for name, content in parts:
            z.writestr(name, content)
    os.mkdir(os.path.join(work, 'out'))
    subprocess.run(['soffice', '--headless', '--norestore', '--nologo',
                    '-env:UserInstallation=file://' + work + '/profile', '--convert-to',
                    'xlsx:Calc MS Excel 2007 XML', '--outdir', work + '/out', work + '/calc_terms.xlsx'],
                   check=True, timeout=120, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(work, 'out/calc_terms.xlsx'), os.path.join(here, 'calc_terms.xlsx'))
finally:
    shutil.rmtree(work)
