SELECT [I_$SOURCE].origterm AS Source, [I_$TARGET].origterm AS Target, [I_$SOURCE].conceptid AS ConceptID
FROM [I_$SOURCE] INNER JOIN [I_$TARGET] ON [I_$SOURCE].conceptid=[I_$TARGET].conceptid
WHERE (1=1)$AND_WHERE_ALL
ORDER BY [I_$SOURCE].origterm;
