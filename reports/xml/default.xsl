<?xml version="1.0" encoding="UTF-8"?>
<!-- The default style sheet of the XML report: the header, the quality figures with the
     results, and the errors and warnings grouped by message, source text, target text,
     check and file. Report texts are always written as text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:key name="by-description" match="erroritem|warningitem" use="concat(local-name(), '|', description)"/>
  <xsl:key name="by-source" match="erroritem|warningitem" use="concat(local-name(), '|', string(source))"/>
  <xsl:key name="by-target" match="erroritem|warningitem" use="concat(local-name(), '|', string(target))"/>
  <xsl:key name="by-check" match="erroritem|warningitem" use="concat(local-name(), '|', subitem_internal_name)"/>
  <xsl:key name="by-file" match="erroritem|warningitem" use="concat(local-name(), '|', filename)"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>
          <xsl:choose>
            <xsl:when test="quorvixreport/@type = 'check'">Check report</xsl:when>
            <xsl:otherwise>Quality report</xsl:otherwise>
          </xsl:choose>
          <xsl:if test="string(quorvixreport/header/projectname)">
            <xsl:text> - </xsl:text>
            <xsl:value-of select="quorvixreport/header/projectname"/>
          </xsl:if>
        </title>
        <style type="text/css">
          body { font-family: Arial, sans-serif; font-size: 10pt; margin: 1em 2em; }
          h1 { font-size: 16pt; } h2 { font-size: 13pt; margin-top: 2em; } h3 { font-size: 11pt; }
          table { border-collapse: collapse; margin-bottom: 1em; }
          th, td { border: 1px solid #b0b0b0; padding: 2px 6px; vertical-align: top; text-align: left; }
          th { background: #e4e8f0; }
          td.number { text-align: right; }
          tr.sub td.name { padding-left: 2em; }
          .source { font-family: "__SOURCE_FONT__", Arial, sans-serif; }
          .target { font-family: "__TARGET_FONT__", Arial, sans-serif; }
          .bold { font-weight: bold; background: #fff2a8; }
          .insert { color: #006000; text-decoration: underline; }
          .delete { color: #b00000; text-decoration: line-through; }
          .note { color: #606060; font-size: 9pt; }
          .ignored { color: #808080; }
          .status { font-weight: bold; color: #b00000; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="quorvixreport"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="quorvixreport">
    <h1>
      <xsl:choose>
        <xsl:when test="@type = 'check'">Check report</xsl:when>
        <xsl:otherwise>Quality report</xsl:otherwise>
      </xsl:choose>
    </h1>
    <xsl:if test="@corvale and @corvale != 'false'">
      <p class="status">This report was corrected after it was written.</p>
    </xsl:if>
    <xsl:apply-templates select="header"/>
    <xsl:apply-templates select="quality"/>
    <xsl:apply-templates select="error_list"/>
    <xsl:apply-templates select="warnings"/>
    <p class="note">
      <xsl:text>Report </xsl:text>
      <xsl:value-of select="@version"/>
      <xsl:if test="string(report_info)">
        <xsl:text>, written by module version </xsl:text>
        <xsl:value-of select="report_info"/>
      </xsl:if>
    </p>
  </xsl:template>

  <xsl:template match="header">
    <table>
      <tr><th>Project</th><td><xsl:value-of select="projectname"/></td></tr>
      <tr><th>Customer</th><td><xsl:value-of select="Kunde"/></td></tr>
      <tr><th>Translator</th><td><xsl:value-of select="Uebersetzer"/></td></tr>
      <tr><th>Reviewer</th><td><xsl:value-of select="revisor"/></td></tr>
      <tr><th>Date</th><td><xsl:value-of select="date"/></td></tr>
      <tr><th>Source language</th><td><xsl:value-of select="sourcelang"/></td></tr>
      <tr><th>Target language</th><td><xsl:value-of select="targetlang"/></td></tr>
      <xsl:if test="string(task)">
        <tr><th>Task</th><td><xsl:value-of select="task"/></td></tr>
      </xsl:if>
      <tr><th>Files</th><td><xsl:value-of select="numberOfFiles"/></td></tr>
      <xsl:if test="string(optFile)">
        <tr><th>Configuration</th><td><xsl:value-of select="optFile"/></td></tr>
      </xsl:if>
    </table>
  </xsl:template>

  <xsl:template match="quality">
    <h2>Quality</h2>
    <table>
      <tr><th>Item</th><th>Id</th><th>Count</th><th>Weight</th><th>Points</th></tr>
      <xsl:for-each select="qualityitem">
        <tr>
          <td class="name"><b><xsl:value-of select="name"/></b></td>
          <td><xsl:value-of select="errorid"/></td>
          <td class="number"><xsl:value-of select="error_count"/></td>
          <td class="number"><xsl:value-of select="error_weight"/></td>
          <td class="number"><xsl:value-of select="error_points"/></td>
        </tr>
        <xsl:for-each select="qualitysubitem">
          <tr class="sub">
            <td class="name"><xsl:value-of select="name"/></td>
            <td><xsl:value-of select="errorid"/></td>
            <td class="number"><xsl:value-of select="error_count"/></td>
            <td class="number"><xsl:value-of select="error_weight"/></td>
            <td class="number"><xsl:value-of select="error_points"/></td>
          </tr>
        </xsl:for-each>
      </xsl:for-each>
    </table>
    <xsl:apply-templates select="results"/>
  </xsl:template>

  <xsl:template match="results">
    <h3>Results</h3>
    <xsl:call-template name="figures"/>
    <xsl:for-each select="without_xu|without_xu_and_100">
      <h3><xsl:value-of select="name"/></h3>
      <xsl:call-template name="figures"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="figures">
    <table>
      <xsl:for-each select="resultitem">
        <tr><th><xsl:value-of select="name"/></th><td><xsl:value-of select="value"/></td></tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template match="error_list|warnings">
    <xsl:variable name="kind">
      <xsl:choose>
        <xsl:when test="self::error_list">erroritem</xsl:when>
        <xsl:otherwise>warningitem</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="items" select="*/erroritem[string(ignored) != '1'] | */warningitem[string(ignored) != '1']"/>
    <xsl:variable name="ignored" select="*/erroritem[string(ignored) = '1'] | */warningitem[string(ignored) = '1']"/>
    <h2>
      <xsl:choose>
        <xsl:when test="self::error_list">Errors</xsl:when>
        <xsl:otherwise>Warnings</xsl:otherwise>
      </xsl:choose>
      <xsl:text> (</xsl:text><xsl:value-of select="count($items)"/><xsl:text>)</xsl:text>
    </h2>
    <xsl:if test="$items">
      <h3>By message</h3>
      <xsl:for-each select="$items[generate-id() = generate-id(key('by-description', concat($kind, '|', description))[1])]">
        <xsl:call-template name="group">
          <xsl:with-param name="title" select="description"/>
          <xsl:with-param name="members" select="key('by-description', concat($kind, '|', description))[string(ignored) != '1']"/>
        </xsl:call-template>
      </xsl:for-each>
      <h3>By source text</h3>
      <xsl:for-each select="$items[generate-id() = generate-id(key('by-source', concat($kind, '|', string(source)))[1])]">
        <xsl:call-template name="group">
          <xsl:with-param name="title" select="string(source)"/>
          <xsl:with-param name="members" select="key('by-source', concat($kind, '|', string(source)))[string(ignored) != '1']"/>
        </xsl:call-template>
      </xsl:for-each>
      <h3>By target text</h3>
      <xsl:for-each select="$items[generate-id() = generate-id(key('by-target', concat($kind, '|', string(target)))[1])]">
        <xsl:call-template name="group">
          <xsl:with-param name="title" select="string(target)"/>
          <xsl:with-param name="members" select="key('by-target', concat($kind, '|', string(target)))[string(ignored) != '1']"/>
        </xsl:call-template>
      </xsl:for-each>
      <h3>By check</h3>
      <xsl:for-each select="$items[generate-id() = generate-id(key('by-check', concat($kind, '|', subitem_internal_name))[1])]">
        <xsl:call-template name="group">
          <xsl:with-param name="title" select="subitem_internal_name"/>
          <xsl:with-param name="members" select="key('by-check', concat($kind, '|', subitem_internal_name))[string(ignored) != '1']"/>
        </xsl:call-template>
      </xsl:for-each>
      <h3>By file</h3>
      <xsl:for-each select="$items[generate-id() = generate-id(key('by-file', concat($kind, '|', filename))[1])]">
        <xsl:call-template name="group">
          <xsl:with-param name="title" select="filename"/>
          <xsl:with-param name="members" select="key('by-file', concat($kind, '|', filename))[string(ignored) != '1']"/>
        </xsl:call-template>
      </xsl:for-each>
    </xsl:if>
    <xsl:if test="$ignored">
      <h3 class="ignored">Ignored</h3>
      <xsl:call-template name="findings">
        <xsl:with-param name="members" select="$ignored"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template name="group">
    <xsl:param name="title"/>
    <xsl:param name="members"/>
    <h4>
      <xsl:value-of select="$title"/>
      <xsl:text> (</xsl:text><xsl:value-of select="count($members)"/><xsl:text>)</xsl:text>
    </h4>
    <xsl:call-template name="findings">
      <xsl:with-param name="members" select="$members"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="findings">
    <xsl:param name="members"/>
    <table>
      <tr><th>Check</th><th>Message</th><th>Source</th><th>Target</th><th>Change</th><th>Match</th><th>File</th></tr>
      <xsl:for-each select="$members">
        <tr>
          <td><xsl:value-of select="subitem_internal_name"/></td>
          <td>
            <xsl:value-of select="description"/>
            <xsl:if test="string(description/@value)">
              <xsl:text> [</xsl:text><xsl:value-of select="description/@value"/><xsl:text>]</xsl:text>
            </xsl:if>
          </td>
          <td class="source"><xsl:apply-templates select="source" mode="runs"/></td>
          <td class="target"><xsl:apply-templates select="target" mode="runs"/></td>
          <td class="target"><xsl:apply-templates select="change" mode="runs"/></td>
          <td>
            <xsl:value-of select="match_value/match_percent"/>
            <xsl:text>%</xsl:text>
            <xsl:if test="string(match_value/origin)">
              <xsl:text> (</xsl:text><xsl:value-of select="match_value/origin"/><xsl:text>)</xsl:text>
            </xsl:if>
          </td>
          <td>
            <xsl:value-of select="filename"/>
            <xsl:if test="paranumber">
              <xsl:text>, paragraph </xsl:text><xsl:value-of select="paranumber"/>
              <xsl:text>, offset </xsl:text><xsl:value-of select="offset_parastart"/>
            </xsl:if>
          </td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template match="source|target|change" mode="runs">
    <xsl:choose>
      <xsl:when test="sourcepart|targetpart">
        <xsl:for-each select="sourcepart|targetpart">
          <xsl:choose>
            <xsl:when test="@style = 'bold'"><span class="bold"><xsl:value-of select="."/></span></xsl:when>
            <xsl:when test="@style = 'insert'"><span class="insert"><xsl:value-of select="."/></span></xsl:when>
            <xsl:when test="@style = 'delete'"><span class="delete"><xsl:value-of select="."/></span></xsl:when>
            <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
          </xsl:choose>
        </xsl:for-each>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
