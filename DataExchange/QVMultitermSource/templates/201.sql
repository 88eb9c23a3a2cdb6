SELECT [I_$SOURCE].origterm AS Source, [I_$TARGET].origterm AS Target, [I_$SOURCE].conceptid AS ConceptID,
	FS.[value] AS CaseSensitiveSource, FT.[value] AS CaseSensitiveTarget
FROM (([I_$SOURCE] INNER JOIN [I_$TARGET] ON [I_$SOURCE].conceptid=[I_$TARGET].conceptid)
LEFT JOIN (SELECT entryid, [value] FROM mtFieldsValues WHERE ([index]='$SOURCE') AND (path LIKE "%CaseSensitive%")$AND_WHERE_SOURCE) AS FS ON FS.entryid=[I_$SOURCE].conceptid)
LEFT JOIN (SELECT entryid, [value] FROM mtFieldsValues WHERE ([index]='$TARGET') AND (path LIKE "%CaseSensitive%")$AND_WHERE_TARGET) AS FT ON FT.entryid=[I_$TARGET].conceptid
WHERE (1=1)$AND_WHERE_ALL
ORDER BY [I_$SOURCE].origterm;
