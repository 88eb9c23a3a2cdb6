// Configuration files of a project: telling a configuration path from a project path, the
// "config" marker of a settings document, and the settings pages of a configuration taken
// into a project document (each page element replaces the project's element of its class).
#pragma once
#include <interfaces/xmldom.h>

// True when the path ends in ".qvconfig" (compared case-sensitively).
bool IsConfigFileName(const WCHAR *path);

// "config" on the "page" element named "Settings" below the document's first "page"
// element: "1" a configuration, "0" a project. With create, missing elements are made;
// without, a missing element leaves the document as it is (S_FALSE).
HRESULT MarkConfiguration(IQVXmlDocument *document, bool configuration, bool create);
// The marker's value: 1, 0, or -1 when the document has none.
int ReadConfigurationMark(IQVXmlDocument *document);
// The marker's number when it begins with a digit, else 0 (also without a marker): not 0
// for a configuration.
int IsConfigurationFile(IQVXmlDocument *document);

// A copy of the element (name, attributes, text and child elements, to the depth the
// document allows) appended below parent; one reference in *out when out is given.
HRESULT CopyXmlElement(IQVXmlNode *from, IQVXmlDocument *to, IQVXmlNode *parent, IQVXmlNode **out = nullptr);

// Every settings page of the configuration (a "page" element with a "clsid", not inside
// another such page, other than the documents page of class `documentsPage`) replaces the
// project's first element of that class, or is added below `fallbackParent` when the
// project has none; with onlyMissing only pages the project lacks are added. The number of
// pages taken in *taken.
HRESULT MergeConfigurationPages(IQVXmlDocument *configuration, IQVXmlDocument *project, IQVXmlNode *fallbackParent,
                                const WCHAR *documentsPage, bool onlyMissing, UINT *taken);
