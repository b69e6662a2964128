-- the literal -0 is 0; a computed negative zero is -0
print(-0, tostring(-0), 1/-0, 1/0)
local z = 0
print(-z, z * -1)
