// The program of the one-definition check (MORVANE_ODR_CHECK): it only links every
// engine library whole, so that link-time optimisation sees every definition.
int main()
{
    return 0;
}
