#!/usr/bin/python3
"""Writes drawing.xlsx, a small workbook whose sheet "Shapes" holds a picture, shapes of several
kinds with fills, outlines and formatted text, a line with an arrowhead and a group, and whose
sheet "More" holds an arrow turned a quarter, a note in formatted runs and a link, then has
LibreOffice save it as drawing.xls (a private profile, headless).

usage: make_xlsdraw.py OUTDIR"""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
       'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
XDR = 'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" ' \
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'


def png(width, height, rgb):
    """A plain PNG of one colour."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def anchor(c1, r1, c2, r2, body, dx=0, dy=0):
    return (f'<xdr:twoCellAnchor><xdr:from><xdr:col>{c1}</xdr:col><xdr:colOff>{dx}</xdr:colOff><xdr:row>{r1}</xdr:row>'
            f'<xdr:rowOff>{dy}</xdr:rowOff></xdr:from><xdr:to><xdr:col>{c2}</xdr:col><xdr:colOff>0</xdr:colOff>'
            f'<xdr:row>{r2}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>{body}<xdr:clientData/></xdr:twoCellAnchor>')


def shape(sid, name, preset, fill, line, text='', off=None):
    xfrm = ''
    if off:
        xfrm = f'<a:xfrm><a:off x="{off[0]}" y="{off[1]}"/><a:ext cx="{off[2]}" cy="{off[3]}"/></a:xfrm>'
    fill_xml = f'<a:solidFill><a:srgbClr val="{fill}"/></a:solidFill>' if fill else '<a:noFill/>'
    return (f'<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="{sid}" name="{name}"/><xdr:cNvSpPr/></xdr:nvSpPr>'
            f'<xdr:spPr>{xfrm}<a:prstGeom prst="{preset}"><a:avLst/></a:prstGeom>{fill_xml}'
            f'<a:ln w="25400"><a:solidFill><a:srgbClr val="{line}"/></a:solidFill></a:ln></xdr:spPr>'
            + (f'<xdr:txBody><a:bodyPr/><a:lstStyle/>{text}</xdr:txBody>' if text else '') + '</xdr:sp>')


TEXT = ('<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="1400" b="1"><a:solidFill><a:srgbClr val="FF0000"/>'
        '</a:solidFill><a:latin typeface="Arial"/></a:rPr><a:t>Bold red</a:t></a:r><a:r><a:rPr lang="en-US" sz="1000" i="1">'
        '<a:latin typeface="Arial"/></a:rPr><a:t> italic</a:t></a:r></a:p>'
        '<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="1000"><a:latin typeface="Arial"/></a:rPr><a:t>second line</a:t></a:r></a:p>')

DRAWING = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><xdr:wsDr {XDR}>' + ''.join([
    anchor(1, 1, 3, 6, shape(2, 'Blue box', 'rect', '4F81BD', '000000', TEXT), dx=190500, dy=95250),
    anchor(4, 1, 6, 5, shape(3, 'Green oval', 'ellipse', '00B050', 'FF0000')),
    anchor(7, 1, 9, 4, shape(4, 'Arrow right', 'rightArrow', 'FFC000', '7030A0')),
    anchor(1, 8, 4, 11, '<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr id="5" name="Arrow line"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>'
           '<xdr:spPr><a:prstGeom prst="line"><a:avLst/></a:prstGeom><a:ln w="19050"><a:solidFill><a:srgbClr val="0000FF"/>'
           '</a:solidFill><a:tailEnd type="triangle"/></a:ln></xdr:spPr></xdr:cxnSp>'),
    anchor(5, 8, 7, 14, '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="6" name="Red picture"/><xdr:cNvPicPr/></xdr:nvPicPr>'
           '<xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>'
           '<xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>'),
    anchor(1, 15, 5, 22, '<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id="7" name="Pair"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>'
           '<xdr:grpSpPr><a:xfrm><a:off x="609600" y="2857500"/><a:ext cx="2438400" cy="1333500"/>'
           '<a:chOff x="609600" y="2857500"/><a:chExt cx="2438400" cy="1333500"/></a:xfrm></xdr:grpSpPr>'
           + shape(8, 'Left member', 'rect', 'C00000', '000000', off=(609600, 2857500, 1000000, 1333500))
           + shape(9, 'Right member', 'ellipse', '0070C0', '000000', off=(2048000, 2857500, 1000000, 1333500))
           + '</xdr:grpSp>'),
]) + '</xdr:wsDr>'

# Sheet "More": an arrow turned a quarter, whose anchor is the box Excel keeps for it (the box of
# the arrow turned a further quarter: tall and narrow for a wide arrow), a note in formatted runs
# and a link.
TURNED = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><xdr:wsDr {XDR}>'
          '<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
          '<xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>13</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
          '<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="2" name="Turned"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>'
          '<a:xfrm rot="5400000"><a:off x="685800" y="1066800"/><a:ext cx="2286000" cy="609600"/></a:xfrm>'
          '<a:prstGeom prst="rightArrow"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></xdr:spPr></xdr:sp>'
          '<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>')

COMMENTS = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><comments {MAIN}><authors><author>Ann</author></authors>'
            '<commentList><comment ref="B2" authorId="0"><text><r><rPr><b/><sz val="9"/><rFont val="Tahoma"/></rPr><t>Ann:</t></r>'
            '<r><rPr><i/><sz val="9"/><rFont val="Tahoma"/></rPr><t xml:space="preserve">\nplain words</t></r></text></comment></commentList></comments>')


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    xlsx = os.path.join(out, 'drawing.xlsx')
    rows = ''.join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(1, 25))
    with zipfile.ZipFile(xlsx, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/drawings/drawing2.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>'
                   '<Override PartName="/xl/comments1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/>'
                   '<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>')
        z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr('xl/workbook.xml', f'<?xml version="1.0" encoding="UTF-8"?><workbook {MAIN}><sheets><sheet name="Shapes" sheetId="1" r:id="rId1"/><sheet name="More" sheetId="2" r:id="rId2"/></sheets></workbook>')
        z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}worksheet" Target="worksheets/sheet2.xml"/></Relationships>')
        z.writestr('xl/worksheets/sheet1.xml', f'<?xml version="1.0" encoding="UTF-8"?><worksheet {MAIN}><sheetData>{rows}</sheetData><drawing r:id="rId1"/></worksheet>')
        z.writestr('xl/worksheets/_rels/sheet1.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}drawing" Target="../drawings/drawing1.xml"/></Relationships>')
        z.writestr('xl/worksheets/sheet2.xml', f'<?xml version="1.0" encoding="UTF-8"?><worksheet {MAIN}><sheetData>'
                   '<row r="1"><c r="A1" t="inlineStr"><is><t>Site</t></is></c></row><row r="2"><c r="B2"><v>2</v></c></row></sheetData>'
                   '<hyperlinks><hyperlink ref="A1" r:id="rId3"/></hyperlinks><drawing r:id="rId1"/></worksheet>')
        z.writestr('xl/worksheets/_rels/sheet2.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}drawing" Target="../drawings/drawing2.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}comments" Target="../comments1.xml"/>'
                   f'<Relationship Id="rId3" Type="{REL}hyperlink" Target="https://example.com/" TargetMode="External"/></Relationships>')
        z.writestr('xl/drawings/drawing2.xml', TURNED)
        z.writestr('xl/comments1.xml', COMMENTS)
        z.writestr('xl/drawings/drawing1.xml', DRAWING)
        z.writestr('xl/drawings/_rels/drawing1.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}image" Target="../media/image1.png"/></Relationships>')
        z.writestr('xl/media/image1.png', png(4, 3, (255, 0, 0)))
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless', '--norestore',
                        '--convert-to', 'xls:MS Excel 97', '--outdir', out, xlsx], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


main()
