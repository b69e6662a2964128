-- with a NaN operand, a <= b is not (b < a) and a >= b is not (a < b)
local nan = 0/0
print(nan < 1, nan > 1, nan <= 1, nan >= 1, 1 <= nan, 1 >= nan)
print(nan == nan, nan ~= nan)
