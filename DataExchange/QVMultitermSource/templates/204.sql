SELECT DISTINCT index FROM mtFieldsValues WHERE level=2;
