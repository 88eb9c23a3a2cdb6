SELECT name FROM mtIndexes;
