x = %y
function f(a) return function() return %a end end
