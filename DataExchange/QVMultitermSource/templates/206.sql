SELECT DISTINCT mtFields.name
FROM mtFields, mtFieldsValues
WHERE (path like "%type='"+mtFields.name+"'%")
ORDER BY mtFields.name;
