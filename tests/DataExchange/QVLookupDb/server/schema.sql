-- The look-up database of the tests, for the private MariaDB server: the database and its login
-- (both named like the module's database name), a few English-German entries with fields,
-- values, catalogs, rights, links and relations, two users and the seventeen procedures.
-- lookup-server sets @login_password, @anna_password, @bernd_password and @chris_password
-- before this runs. Anna's and Chris's stored hashes are of form 1 (UTF-16LE bytes), Bernd's of
-- form 0 (one byte a character).
-- Term base 3 belongs to Chris alone (the check run's project reads it): a preferred pair, a
-- prohibited German term and a link whose source term ("Wound", of an entry without German
-- terms) differs in case from its pair's source, apart from what the other users see.
-- Writes end with a one-row result.
CREATE DATABASE QVLookUp CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
SET @create_login = CONCAT('CREATE USER ''QVLookUp''@''127.0.0.1'' IDENTIFIED BY ', QUOTE(@login_password));
PREPARE make_login FROM @create_login;
EXECUTE make_login;
DEALLOCATE PREPARE make_login;
SET @create_login = CONCAT('CREATE USER ''QVLookUp''@''localhost'' IDENTIFIED BY ', QUOTE(@login_password));
PREPARE make_login FROM @create_login;
EXECUTE make_login;
DEALLOCATE PREPARE make_login;
GRANT EXECUTE ON QVLookUp.* TO 'QVLookUp'@'127.0.0.1';
GRANT EXECUTE ON QVLookUp.* TO 'QVLookUp'@'localhost';
USE QVLookUp;

CREATE TABLE users (id INT PRIMARY KEY, name VARCHAR(100) NOT NULL, hash CHAR(32) NOT NULL);
CREATE TABLE termbase (id INT PRIMARY KEY, name VARCHAR(100) NOT NULL);
CREATE TABLE user_termbase (user_id INT NOT NULL, termbase_id INT NOT NULL);
CREATE TABLE entry (id INT AUTO_INCREMENT PRIMARY KEY, termbase_id INT NOT NULL);
CREATE TABLE term (id INT AUTO_INCREMENT PRIMARY KEY, entry_id INT NOT NULL, lcid INT NOT NULL,
                   text VARCHAR(255) NOT NULL);
CREATE TABLE field (id INT PRIMARY KEY, termbase_id INT NOT NULL, name VARCHAR(100) NOT NULL, level INT NOT NULL,
                    type INT NOT NULL, flag0 INT, flag1 INT, flag2 INT, flag3 INT, flag4 INT);
CREATE TABLE field_value (id INT AUTO_INCREMENT PRIMARY KEY, field_id INT NOT NULL, entry_id INT NOT NULL,
                          term_id INT NOT NULL, lcid INT NOT NULL, value VARCHAR(255) NOT NULL);
CREATE TABLE catalog (id INT PRIMARY KEY, field_id INT NOT NULL, lcid INT NOT NULL, display VARCHAR(100) NOT NULL,
                      value VARCHAR(100) NOT NULL);
CREATE TABLE user_rights (user_id INT NOT NULL, termbase_id INT NOT NULL, lcid INT NOT NULL, r1 INT, r2 INT,
                          r3 INT, r4 INT, r5 INT, r6 INT, r7 INT);
CREATE TABLE term_link (entry_id INT NOT NULL, source_term INT NOT NULL, target_term INT NOT NULL);
CREATE TABLE relation (source_entry INT NOT NULL, target_entry INT NOT NULL, kind VARCHAR(50) NOT NULL);

INSERT INTO users VALUES (1, 'Anna O''Hara', UPPER(MD5(CONVERT(@anna_password USING utf16le)))),
                         (2, 'bernd', UPPER(MD5(CONVERT(@bernd_password USING latin1)))),
                         (3, 'Chris', UPPER(MD5(CONVERT(@chris_password USING utf16le))));
INSERT INTO termbase VALUES (1, 'Medizin'), (2, 'Technik'), (3, 'Pflege');
INSERT INTO user_termbase VALUES (1, 1), (2, 1), (2, 2), (3, 3);
INSERT INTO entry (id, termbase_id) VALUES (7, 1), (8, 1), (9, 2), (10, 3), (11, 3), (12, 3), (13, 3);
INSERT INTO term (id, entry_id, lcid, text) VALUES
  (71, 7, 1033, 'clot'), (72, 7, 1033, 'blood clot'),
  (73, 7, 1031, 'Gerinnsel'), (74, 7, 1031, 'Koagel'), (75, 7, 1031, 'Blutgerinnsel'),
  (81, 8, 1033, 'size'), (82, 8, 1031, 'Größe'),
  (91, 9, 1033, 'gear'), (92, 9, 1031, 'Zahnrad'),
  (101, 10, 1033, 'dressing'), (102, 10, 1031, 'Verband'), (103, 10, 1031, 'Wundauflage'),
  (111, 11, 1033, 'bandage'), (112, 11, 1031, 'Binde'), (121, 12, 1033, 'Wound'),
  (131, 13, 1033, 'wound'), (132, 13, 1031, 'Wunde');
INSERT INTO field VALUES (1, 1, 'Status', 3, 5, 0, 0, 0, 0, 0), (2, 1, 'Definition', 3, 1, 0, 1, 0, 0, 0),
                         (3, 1, 'Source', 2, 1, 1, 0, 1, 0, 1), (4, 3, 'Status', 3, 5, 0, 0, 0, 0, 0);
INSERT INTO field_value (id, field_id, entry_id, term_id, lcid, value) VALUES
  (1, 1, 7, 71, 1033, 'approved'), (2, 1, 8, 81, 1033, 'forbidden'), (3, 2, 7, 71, 1033, 'A mass of blood'),
  (4, 1, 7, 73, 1031, 'approved'), (5, 1, 8, 82, 1031, 'approved'), (6, 4, 11, 112, 1031, 'forbidden');
INSERT INTO catalog VALUES (1, 1, 1033, 'Approved', 'approved'), (2, 1, 1033, 'Forbidden', 'forbidden'),
                           (3, 1, 1031, 'Freigegeben', 'approved');
INSERT INTO user_rights VALUES (1, 1, 1033, 1, 1, 1, 1, 1, 1, 1), (2, 1, 1033, 1, 1, 1, 1, 1, 1, 1),
                               (2, 1, 1031, 1, 1, 1, 1, 1, 1, 1), (3, 3, 1033, 1, 1, 1, 1, 1, 1, 1),
                               (3, 3, 1031, 1, 1, 1, 1, 1, 1, 1);
INSERT INTO term_link VALUES (7, 71, 73), (10, 101, 102), (13, 121, 132);
INSERT INTO relation VALUES (7, 8, 'see also');

DELIMITER //

-- The user's id when the name and the password hash match, else NULL.
CREATE FUNCTION qv_user(user_name VARCHAR(100), password_hash VARCHAR(64)) RETURNS INT READS SQL DATA
BEGIN
  RETURN (SELECT id FROM users WHERE name = user_name AND hash = password_hash LIMIT 1);
END//

-- Signals unless the user may use the term base.
CREATE PROCEDURE qv_check(user_name VARCHAR(100), password_hash VARCHAR(64), base INT)
BEGIN
  IF NOT EXISTS (SELECT 1 FROM user_termbase ut WHERE ut.user_id = qv_user(user_name, password_hash)
                 AND ut.termbase_id = base) THEN
    SIGNAL SQLSTATE '28000' SET MESSAGE_TEXT = 'Login failed for the term base';
  END IF;
END//

CREATE PROCEDURE QV_GetUserTermBases(user_name VARCHAR(100), password_hash VARCHAR(64), source_lcid INT,
                                     target_lcid INT)
BEGIN
  SELECT tb.id, ut.user_id, tb.name FROM termbase tb JOIN user_termbase ut ON ut.termbase_id = tb.id
  WHERE ut.user_id = qv_user(user_name, password_hash) ORDER BY tb.id;
END//

CREATE PROCEDURE QV_GetIndividualValues_Entry(user_name VARCHAR(100), password_hash VARCHAR(64), base INT,
                                              language INT, entry INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT v.lcid, v.id, v.field_id, v.term_id, v.entry_id, v.value FROM field_value v JOIN entry e ON e.id = v.entry_id
  WHERE e.termbase_id = base AND v.lcid = language AND v.entry_id = entry ORDER BY v.id;
END//

CREATE PROCEDURE QV_GetTermsByEntryID(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, language INT,
                                      entry_id INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT t.id, t.text FROM term t JOIN entry e ON e.id = t.entry_id
  WHERE e.termbase_id = base AND t.lcid = language AND t.entry_id = entry_id ORDER BY t.id;
END//

CREATE PROCEDURE QV_GetIndividualFields(user_name VARCHAR(100), password_hash VARCHAR(64), language INT,
                                        display_language INT, base INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT f.id, f.level, f.name, f.type, f.flag0, f.flag1, f.flag2, f.flag3, f.flag4 FROM field f
  WHERE f.termbase_id = base ORDER BY f.id;
END//

CREATE PROCEDURE QV_GetUserRights(user_name VARCHAR(100), password_hash VARCHAR(64), language INT, base INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT r.r1, r.r2, r.r3, r.r4, r.r5, r.r6, r.r7 FROM user_rights r
  WHERE r.user_id = qv_user(user_name, password_hash) AND r.termbase_id = base AND r.lcid = language;
END//

CREATE PROCEDURE QV_GetCatalogItems(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, language INT,
                                    display_language INT, field INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT c.id, c.field_id, c.display, c.value FROM catalog c JOIN field f ON f.id = c.field_id
  WHERE f.termbase_id = base AND c.lcid = language AND c.field_id = field ORDER BY c.id;
END//

-- Entry id, term id, language, text: the terms of both languages (one when they are the same).
CREATE PROCEDURE QV_TermList(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, source_lcid INT,
                             target_lcid INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT t.entry_id, t.id, t.lcid, t.text FROM term t JOIN entry e ON e.id = t.entry_id
  WHERE e.termbase_id = base AND t.lcid IN (source_lcid, target_lcid) ORDER BY t.entry_id, t.id;
END//

-- One comparison "field" op "value" (op =, != or contains), taken as data: the terms of the
-- language whose entry or term has a value of that field that compares so. Anything else signals.
CREATE PROCEDURE QV_FilteredTermList(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, language INT,
                                     cond VARCHAR(1000))
BEGIN
  DECLARE rest VARCHAR(1000);
  DECLARE field_name VARCHAR(1000);
  DECLARE op VARCHAR(20);
  DECLARE wanted VARCHAR(1000);
  CALL qv_check(user_name, password_hash, base);
  SET rest = TRIM(cond);
  IF LEFT(rest, 1) <> '"' OR LOCATE('"', rest, 2) = 0 THEN
    SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'The condition is not one comparison';
  END IF;
  SET field_name = SUBSTRING(rest, 2, LOCATE('"', rest, 2) - 2);
  SET rest = TRIM(SUBSTRING(rest, LOCATE('"', rest, 2) + 1));
  IF LEFT(rest, 2) = '!=' THEN
    SET op = '!=';
  ELSEIF LEFT(rest, 1) = '=' THEN
    SET op = '=';
  ELSEIF LOWER(LEFT(rest, 8)) = 'contains' THEN
    SET op = 'contains';
  ELSE
    SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'The condition is not one comparison';
  END IF;
  SET rest = TRIM(SUBSTRING(rest, CHAR_LENGTH(op) + 1));
  IF CHAR_LENGTH(rest) < 2 OR LEFT(rest, 1) <> '"' OR RIGHT(rest, 1) <> '"' THEN
    SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'The condition is not one comparison';
  END IF;
  SET wanted = SUBSTRING(rest, 2, CHAR_LENGTH(rest) - 2);
  IF LOCATE('"', wanted) > 0 THEN
    SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'The condition is not one comparison';
  END IF;
  SELECT t.entry_id, t.id, t.lcid, t.text FROM term t JOIN entry e ON e.id = t.entry_id
  WHERE e.termbase_id = base AND t.lcid = language AND EXISTS (
    SELECT 1 FROM field_value v JOIN field f ON f.id = v.field_id
    WHERE f.name = field_name AND v.entry_id = t.entry_id AND (v.term_id = t.id OR v.term_id = 0)
      AND ((op = '=' AND v.value = wanted) OR (op = '!=' AND v.value <> wanted)
           OR (op = 'contains' AND LOCATE(wanted, v.value) > 0)))
  ORDER BY t.entry_id, t.id;
END//

-- Field id, entry id, value, term id first: the all-values table reads these four.
CREATE PROCEDURE QV_GetIndividualValues(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, language INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT v.field_id, v.entry_id, v.value, v.term_id, v.lcid, v.id FROM field_value v JOIN entry e ON e.id = v.entry_id
  WHERE e.termbase_id = base AND v.lcid = language ORDER BY v.id;
END//

-- A term id of 0 adds the term to the entry (an entry id of 0 makes a new entry); else the
-- term's text changes. The term's id.
CREATE PROCEDURE QV_WriteTerm(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, entry INT, language INT,
                              term_id INT, term_text VARCHAR(255))
BEGIN
  DECLARE target INT DEFAULT entry;
  CALL qv_check(user_name, password_hash, base);
  IF term_id = 0 THEN
    IF target = 0 THEN
      INSERT INTO entry (termbase_id) VALUES (base);
      SET target = LAST_INSERT_ID();
    END IF;
    INSERT INTO term (entry_id, lcid, text) VALUES (target, language, term_text);
    SELECT LAST_INSERT_ID() AS id;
  ELSE
    UPDATE term SET text = term_text WHERE id = term_id AND lcid = language;
    SELECT term_id AS id;
  END IF;
END//

-- A value id of 0 adds the value; else the value changes. The value's id.
CREATE PROCEDURE QV_WriteValue(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, entry INT, language INT,
                               term_id INT, field INT, value_id INT, value_text VARCHAR(255))
BEGIN
  CALL qv_check(user_name, password_hash, base);
  IF value_id = 0 THEN
    INSERT INTO field_value (field_id, entry_id, term_id, lcid, value)
    VALUES (field, entry, term_id, language, value_text);
    SELECT LAST_INSERT_ID() AS id;
  ELSE
    UPDATE field_value SET value = value_text WHERE id = value_id;
    SELECT value_id AS id;
  END IF;
END//

CREATE PROCEDURE QV_DeleteIndividualValue(user_name VARCHAR(100), password_hash VARCHAR(64), base INT,
                                          language INT, value_id INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  DELETE FROM field_value WHERE id = value_id AND lcid = language;
  SELECT ROW_COUNT() AS deleted;
END//

CREATE PROCEDURE QV_DeleteTerm(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, language INT,
                               term_id INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  DELETE FROM term WHERE id = term_id AND lcid = language;
  SELECT ROW_COUNT() AS deleted;
END//

-- Value id, term id, value text of one field in one language.
CREATE PROCEDURE QV_AttributeList(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, language INT,
                                  field INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT v.id, v.term_id, v.value FROM field_value v JOIN entry e ON e.id = v.entry_id
  WHERE e.termbase_id = base AND v.lcid = language AND v.field_id = field ORDER BY v.id;
END//

-- Entry id, source term id, source language, source text, target term id, target language,
-- target text of the preferred pairs.
CREATE PROCEDURE QV_TermLinkList(user_name VARCHAR(100), password_hash VARCHAR(64), base INT, source_lcid INT,
                                 target_lcid INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT l.entry_id, s.id, s.lcid, s.text, t.id, t.lcid, t.text FROM term_link l
  JOIN term s ON s.id = l.source_term JOIN term t ON t.id = l.target_term JOIN entry e ON e.id = l.entry_id
  WHERE e.termbase_id = base AND s.lcid = source_lcid AND t.lcid = target_lcid ORDER BY l.entry_id;
END//

CREATE PROCEDURE QV_GetRelations(user_name VARCHAR(100), password_hash VARCHAR(64), base INT)
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT r.source_entry, r.target_entry, r.kind FROM relation r JOIN entry e ON e.id = r.source_entry
  WHERE e.termbase_id = base ORDER BY r.source_entry, r.target_entry;
END//

CREATE PROCEDURE QV_GetEntryId_LanguageTerm(user_name VARCHAR(100), password_hash VARCHAR(64), base INT,
                                            language INT, term_text VARCHAR(255))
BEGIN
  CALL qv_check(user_name, password_hash, base);
  SELECT t.entry_id FROM term t JOIN entry e ON e.id = t.entry_id
  WHERE e.termbase_id = base AND t.lcid = language AND t.text = term_text ORDER BY t.entry_id;
END//

DELIMITER ;
