SELECT [I_$SOURCE].conceptid
FROM [I_$SOURCE]
LEFT JOIN [I_$TARGET] ON ([I_$TARGET].conceptid=[I_$SOURCE].conceptid)
WHERE ([I_$SOURCE].origterm='$WORDSOURCE')AND([I_$TARGET].origterm='$WORDTARGET')
