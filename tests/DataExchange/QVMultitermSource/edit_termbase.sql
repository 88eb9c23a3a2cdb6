-- A termbase for the concept editor, made into a SQLite store by the tests: concept 41 holds
-- "tap" and "Hahn" and a field of the concept level; its one field value row is "old".
CREATE TABLE mtConcepts (conceptid INTEGER PRIMARY KEY, [text] TEXT, picture BLOB);
CREATE TABLE mtIndexes ([name] TEXT, [locale] TEXT);
CREATE TABLE mtFields ([name] TEXT, [type] INTEGER);
CREATE TABLE mtFieldsValues ([index] TEXT, [level] INTEGER, [path] TEXT, entryid INTEGER, [value] TEXT,
  complete_value TEXT);
CREATE TABLE I_English (origterm TEXT, conceptid INTEGER, topterm INTEGER, sortterm INTEGER, termid INTEGER);
CREATE TABLE I_German (origterm TEXT, conceptid INTEGER, topterm INTEGER, sortterm INTEGER, termid INTEGER);

INSERT INTO mtIndexes VALUES ('English', 'en-US'), ('German', 'de-DE');
INSERT INTO mtFields VALUES ('Definition', 1), ('Note', 1);
INSERT INTO I_English VALUES ('tap', 41, 0, 0, 0);
INSERT INTO I_German VALUES ('Hahn', 41, 0, 0, 0);
INSERT INTO mtConcepts VALUES (41, '<cG><c>41</c><dG id="5"><d type="Note">concept level</d></dG><lG><l type="English" lang="en-US"/><tG id="1"><t>tap</t></tG></lG><lG><l type="German" lang="de-DE"/><tG id="2"><t>Hahn</t></tG></lG></cG>', NULL);
INSERT INTO mtFieldsValues VALUES ('English', 2, 'dG[d/@type=''Note'']/d', 41, 'old', 'old');
