SELECT DISTINCT value AS [$FIELD]
FROM mtFieldsValues
WHERE (path like "%type='$FIELD'%")
ORDER BY value;
