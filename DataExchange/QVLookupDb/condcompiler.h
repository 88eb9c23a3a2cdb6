// ConditionCompiler: the checker of term-list conditions over one language's field values. The
// quoted names are the language's individual fields, typed by the look-up database's field
// types (compiler type = field type + 4), and each type admits its own operators.
#pragma once
#include "compiler.h"
#include "objects/strpool.h"

class CIndividualFieldValues;

class ConditionCompiler : public CCompiler {
 public:
  // Compiler types of the field types 0 to 6.
  enum : UINT { kFieldNull = 4, kFieldText = 5, kFieldNumber = 6, kFieldBoolean = 7, kFieldDate = 8, kFieldList = 9,
                kFieldPicture = 10 };

  // A date-time text read into its numbers: how many (1 to 6, 0 for a text that is no date) and
  // the six 16-bit parts (three date numbers, then three time numbers).
  struct DATE {
    int count;
    WORD parts[6];
  };
  // One to six numbers: up to three separated by ".", then blanks and up to three more separated
  // by ":".
  static DATE ParseDate(const WCHAR *text);

  // Names are resolved against the join (not owned; none: no names).
  explicit ConditionCompiler(const CIndividualFieldValues *fieldValues);
  ~ConditionCompiler() override;

  void ParseLiteral(const WCHAR *text, OPERAND *out) override;
  bool Cast(UINT type, const OPERAND &operand, OPERAND *out) override;
  int Compare(const OPERAND &left, const OPERAND &right) override;
  const WCHAR *TypeName(UINT type) override;
  bool SupportsOperator(UINT type, UINT code) override;
  bool Operate(UINT code, const OPERAND &left, const OPERAND &right, OPERAND *out) override;

 private:
  const CIndividualFieldValues *join;
  tStrPool<WCHAR> texts;
};
